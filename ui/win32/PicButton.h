// The picture buttons' faces and the background: pictures with an alpha
// channel in 32-bit premultiplied DIB sections blended with AlphaBlend.
#pragma once

#include <windows.h>

#include "ui/PngImage.h"

class PictureBitmap {
public:
    PictureBitmap() = default;
    ~PictureBitmap();
    PictureBitmap(const PictureBitmap&) = delete;
    PictureBitmap& operator=(const PictureBitmap&) = delete;

    // Takes the image's pixels (premultiplied 0xAARRGGBB, the DIB's own
    // layout); false and no picture for an empty image.
    bool Set(const PngImage& image);
    bool empty() const { return bitmap_ == nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Blends the picture onto `dc` at x, y, stretched to width x height.
    void Draw(HDC dc, int x, int y, int width, int height) const;

private:
    HBITMAP bitmap_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool alpha_ = false;
};

// A push button whose whole face is its picture (controls 1003 and 1004): the
// dialog draws `m_image` over the background's own pixels on WM_DRAWITEM.
class CPicButton {
public:
    PictureBitmap m_image;
};
