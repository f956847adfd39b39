// Finding and raising a top-level window by title with plain Xlib, on a
// connection of its own (the toolkit may not be started yet).
#include "platform/WindowFinder.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <optional>
#include <vector>

#include "platform/linux/window/XErrorTrap.h"

namespace platform {
namespace {

std::optional<std::string> ReadTextProperty(Display* display, Window window, Atom property,
                                            Atom type) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType,
                           &actualFormat, &count, &remaining, &data) != Success) {
        return std::nullopt;
    }
    std::optional<std::string> text;
    if (data != nullptr && actualType != None && actualFormat == 8) {
        text.emplace(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return text;
}

bool HasTitle(Display* display, Window window, const std::string& title) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    if (ReadTextProperty(display, window, netName, utf8) == title) {
        return true;
    }
    return ReadTextProperty(display, window, XA_WM_NAME, AnyPropertyType) == title;
}

std::vector<Window> Children(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0 && children) {
        result.assign(children, children + count);
        XFree(children);
    }
    return result;
}

// A property holding one 32-bit item of `type` (Xlib hands it over as a long).
std::optional<long> ReadSingleItem(Display* display, Window window, Atom property, Atom type) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::optional<long> item;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &actualFormat,
                           &count, &remaining, &data) == Success &&
        data != nullptr && actualType == type && actualFormat == 32 && count == 1) {
        item = *reinterpret_cast<const long*>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return item;
}

std::optional<long> WindowPid(Display* display, Window window) {
    return ReadSingleItem(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL);
}

// The window carries the title and, when an owner is asked for, its id.
bool Matches(Display* display, Window window, const std::string& title,
             std::optional<long> ownerPid) {
    return HasTitle(display, window, title) &&
           (!ownerPid || WindowPid(display, window) == ownerPid);
}

struct Match {
    Window top;     // the child of the root (a frame when a window manager runs)
    Window client;  // the window that carries the title
};

// Children of the root and, for window-manager frames, one level below.
std::optional<Match> FindByTitle(Display* display, const std::string& title,
                                 std::optional<long> ownerPid) {
    const Window root = DefaultRootWindow(display);
    for (const Window top : Children(display, root)) {
        if (Matches(display, top, title, ownerPid)) {
            return Match{top, top};
        }
        for (const Window inner : Children(display, top)) {
            if (Matches(display, inner, title, ownerPid)) {
                return Match{top, inner};
            }
        }
    }
    return std::nullopt;
}

bool WindowManagerRuns(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    return ReadSingleItem(display, DefaultRootWindow(display), check, XA_WINDOW).has_value();
}

void Activate(Display* display, const Match& match) {
    // Mapping an iconic window restores it, as a normal show does.
    XMapRaised(display, match.client);
    XMapRaised(display, match.top);
    if (WindowManagerRuns(display)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = match.client;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // a pager-like request: not subject to focus stealing rules
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XSetInputFocus(display, match.client, RevertToParent, CurrentTime);
    }
}

// The process id of the client that created `window`, as the X server knows
// it from the client's connection; none when the server cannot tell (no
// X-Resource extension, a client from another machine).
std::optional<long> CreatorPid(Display* display, Window window) {
    int eventBase = 0;
    int errorBase = 0;
    if (!XResQueryExtension(display, &eventBase, &errorBase)) return std::nullopt;
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    if (XResQueryClientIds(display, 1, &spec, &count, &values) != Success) return std::nullopt;
    std::optional<long> pid;
    for (long i = 0; i < count; ++i) {
        if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID) {
            const pid_t found = XResGetClientPid(&values[i]);
            if (found > 0) pid = found;
        }
    }
    XResClientIdsDestroy(count, values);
    return pid;
}

// The child of the root that holds `window` (its frame under a window
// manager); none when the window is gone.
std::optional<Window> TopOf(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    for (int depth = 0; depth < 16; ++depth) {
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &rootReturn, &parent, &children, &count) == 0) {
            return std::nullopt;
        }
        if (children != nullptr) XFree(children);
        if (parent == root) return window;
        if (parent == 0) return std::nullopt;
        window = parent;
    }
    return std::nullopt;
}

}  // namespace

bool WindowWithTitleExists(const std::string& utf8Title) {
    const x11::DisplayPtr display = x11::OpenDisplay();
    if (!display) {
        return false;
    }
    x11::ErrorTrap trap(display.get());
    return FindByTitle(display.get(), utf8Title, std::nullopt).has_value();
}

bool RaiseWindowByTitle(const std::string& utf8Title, std::optional<long> ownerPid) {
    const x11::DisplayPtr display = x11::OpenDisplay();
    if (!display) {
        return false;
    }
    // Windows can vanish while they are being looked at.
    x11::ErrorTrap trap(display.get());
    const std::optional<Match> match = FindByTitle(display.get(), utf8Title, ownerPid);
    if (!match) {
        return false;
    }
    Activate(display.get(), *match);
    XFlush(display.get());
    return true;
}

bool RaiseOwnedWindow(std::int64_t window, const std::string& utf8Title, long ownerPid) {
    const x11::DisplayPtr display = x11::OpenDisplay();
    if (!display || window <= 0) {
        return false;
    }
    x11::ErrorTrap trap(display.get());
    const auto client = static_cast<Window>(window);
    const std::optional<Window> top = TopOf(display.get(), client);
    if (!top || !HasTitle(display.get(), client, utf8Title) ||
        CreatorPid(display.get(), client) != ownerPid) {
        return false;
    }
    Activate(display.get(), Match{*top, client});
    XFlush(display.get());
    return true;
}

}  // namespace platform
