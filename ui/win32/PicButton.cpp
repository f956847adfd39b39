// Drawing the picture buttons' faces and the background picture.
#include "ui/win32/PicButton.h"

#include <cstring>

PictureBitmap::~PictureBitmap() {
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

bool PictureBitmap::Set(const PngImage& image) {
    // The old bitmap goes before anything can fail, so after a false return empty() is true and
    // Draw does nothing.
    if (bitmap_ != nullptr) {
        DeleteObject(bitmap_);
        bitmap_ = nullptr;
    }
    if (image.empty()) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height;  // top-down, as the image's rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap_ == nullptr) return false;
    // One copy serves all rows: at 32 bits a pixel a DIB row needs no padding, so a width of 3
    // gives 12 bytes a row in both. The pixel count must equal width times height.
    std::memcpy(bits, image.pixels.data(), image.pixels.size() * sizeof image.pixels[0]);
    width_ = image.width;
    height_ = image.height;
    alpha_ = image.hasAlpha;
    return true;
}

void PictureBitmap::Draw(HDC dc, int x, int y, int width, int height) const {
    if (bitmap_ == nullptr) return;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap_);
    if (alpha_) {
        // The constant 255 leaves the strength to each pixel's own alpha; AC_SRC_ALPHA expects
        // colours already premultiplied.
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(dc, x, y, width, height, source, 0, 0, width_, height_, blend);
    } else {
        StretchBlt(dc, x, y, width, height, source, 0, 0, width_, height_, SRCCOPY);
    }
    // The bitmap is deselected first, since DeleteObject fails on one still held by a DC.
    SelectObject(source, old);
    DeleteDC(source);
}
