// X error trapping for the launcher's private Xlib connections.
#include "platform/linux/XErrorTrap.h"

#include <atomic>

namespace platform::x11 {
namespace {

std::atomic<bool> g_failed{false};

int RecordError(Display*, XErrorEvent*) {
    g_failed = true;
    return 0;
}

}  // namespace

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
    // Errors from requests sent earlier reach the previous handler here, so they are not charged
    // to this trap.
    XSync(display_, False);
    g_failed = false;
    previous_ = XSetErrorHandler(RecordError);
}

ErrorTrap::~ErrorTrap() {
    // Late errors must arrive while RecordError is still installed.
    XSync(display_, False);
    XSetErrorHandler(previous_);
}

bool ErrorTrap::Failed() {
    XSync(display_, False);
    // Clearing on read keeps one failure from being reported twice.
    return g_failed.exchange(false);
}

DisplayPtr OpenDisplay() { return DisplayPtr(XOpenDisplay(nullptr)); }

}  // namespace platform::x11
