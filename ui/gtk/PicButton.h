// A push button whose whole face is a picture with an alpha channel, drawn
// over whatever lies beneath the button. No text, no hover or pressed look.
#pragma once

#include <gtk/gtk.h>

#include "ui/PngImage.h"

class CPicButton {
public:
    CPicButton();
    ~CPicButton();
    CPicButton(const CPicButton&) = delete;
    CPicButton& operator=(const CPicButton&) = delete;

    GtkWidget* widget() const { return widget_; }
    // The picture; load into it with LoadPngResource, then call Update().
    PngImage m_image;
    // Takes the picture in m_image as the button's face and repaints.
    void Update();

private:
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);

    GtkWidget* widget_;
    cairo_surface_t* surface_ = nullptr;
};

// An ARGB32 surface sharing `image`'s premultiplied pixels (no copy, no
// second premultiplication); null for an empty image. Valid while `image` is.
cairo_surface_t* CreateImageSurface(PngImage& image);
