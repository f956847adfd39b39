// PNG decoding with libpng's simplified interface, then premultiplication.
#include "ui/PngImage.h"

#include <png.h>

bool DecodePng(std::span<const unsigned char> bytes, PngImage& image) {
    image.Destroy();
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        return false;
    }
    const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // 8-bit RGBA output: straight (not premultiplied) colours.
    png.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return false;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.hasAlpha = hasAlpha;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const unsigned char* p = &rgba[i * 4];
        image.pixels[i] = PremultipliedPixel(p[0], p[1], p[2], hasAlpha ? p[3] : 255);
    }
    return true;
}
