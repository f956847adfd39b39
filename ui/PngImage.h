// PNG pictures from the program's resources, decoded to 32-bit pixels with
// premultiplied colours (the layout cairo's ARGB32 surfaces use).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct PngImage {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    // Row-major, one native-endian 0xAARRGGBB word per pixel, colours
    // premultiplied by alpha when the picture has an alpha channel.
    std::vector<std::uint32_t> pixels;

    bool empty() const { return pixels.empty(); }
    void Destroy() { *this = PngImage{}; }
    std::uint8_t Alpha(int x, int y) const {
        return static_cast<std::uint8_t>(pixels[static_cast<std::size_t>(y) * width + x] >> 24);
    }
};

// One colour byte premultiplied by alpha: colour * alpha / 255, rounded down.
constexpr std::uint8_t Premultiply(std::uint8_t colour, std::uint8_t alpha) {
    return static_cast<std::uint8_t>(colour * alpha / 255);
}

// One pixel from its straight colours and alpha, as PngImage keeps it.
constexpr std::uint32_t PremultipliedPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                           std::uint8_t alpha) {
    return std::uint32_t{alpha} << 24 | std::uint32_t{Premultiply(red, alpha)} << 16 |
           std::uint32_t{Premultiply(green, alpha)} << 8 | Premultiply(blue, alpha);
}

// Decodes PNG bytes into `image` (emptied first). False when they are not a
// readable PNG; the image then stays empty. Each system decodes with its own
// library (PngImage.cpp, win32/PngImage.cpp).
bool DecodePng(std::span<const unsigned char> bytes, PngImage& image);

// Resource `id` of type "PNG" (PngResource.cpp). False when there is no image or no such
// resource; true otherwise, even when decoding failed (the image is then empty).
bool LoadPngResource(PngImage* image, unsigned id);
