// Traps X errors on a private Xlib connection, so a call on a window that is
// gone (or never was) fails quietly instead of ending the process.
#pragma once

#include <X11/Xlib.h>

#include <memory>

namespace platform::x11 {

// Installs a recording error handler for its lifetime and restores the
// previous one. Use on one thread at a time (the handler is process-wide).
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to process every request so far; true when any of
    // them failed since the trap was set (or since the last call).
    bool Failed();

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
};

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Opens the default display ($DISPLAY); null when there is none.
DisplayPtr OpenDisplay();

}  // namespace platform::x11
