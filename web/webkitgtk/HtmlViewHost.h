// What the page view needs of the window that hosts it: the main dialog in
// the launcher, a plain test window in the view's own tests.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

class HtmlViewHost {
public:
    virtual ~HtmlViewHost() = default;
    // The container that holds the window's children at pixel positions.
    virtual GtkFixed* Container() = 0;
    // Destroys the window; true when it was destroyed.
    virtual bool DestroyWindow() = 0;
    // The window's handle as other processes know it.
    virtual std::int64_t NativeHandle() = 0;
};
