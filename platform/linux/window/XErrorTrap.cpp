// X error trapping for the launcher's private Xlib connections.
#include "platform/linux/window/XErrorTrap.h"

#include <atomic>

namespace platform::x11 {
namespace {

std::atomic<bool> g_failed{false};
std::atomic<Display*> g_trapped{nullptr};
int (*g_previous)(Display*, XErrorEvent*) = nullptr;

// Errors of other connections (the toolkit's) go to their own handler.
int RecordError(Display* display, XErrorEvent* error) {
    if (display == g_trapped.load()) {
        g_failed = true;
        return 0;
    }
    return g_previous != nullptr ? g_previous(display, error) : 0;
}

}  // namespace

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
    XSync(display_, False);
    g_failed = false;
    g_trapped = display_;
    previous_ = XSetErrorHandler(RecordError);
    g_previous = previous_;
}

ErrorTrap::~ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
    g_trapped = nullptr;
}

bool ErrorTrap::Failed() {
    XSync(display_, False);
    return g_failed.exchange(false);
}

DisplayPtr OpenDisplay() { return DisplayPtr(XOpenDisplay(nullptr)); }

}  // namespace platform::x11
