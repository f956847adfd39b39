// Copy-data messages over X11: the bytes travel in a property of the target
// window, announced by a ClientMessage; the receiver deletes the property
// once it has handled the message, and that deletion is the acknowledgement.
#include "platform/CopyData.h"

#include <gdk/gdkx.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "platform/linux/window/XErrorTrap.h"

namespace platform {
namespace {

constexpr char kMessageType[] = "KRN_COPYDATA";
constexpr auto kAckWait = std::chrono::milliseconds(2000);

// True once the receiver has deleted `property` from `window`.
bool WaitForDeletion(Display* display, Window window, Atom property) {
    const auto deadline = std::chrono::steady_clock::now() + kAckWait;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == PropertyNotify && event.xproperty.window == window &&
                event.xproperty.atom == property && event.xproperty.state == PropertyDelete) {
                return true;
            }
            if (event.type == DestroyNotify && event.xdestroywindow.window == window) {
                return false;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()));
    }
}

struct Listener {
    CopyDataHandler handler;
    Atom messageType;
};

// Whether `property` is named like a copy-data property ("KRN_COPYDATA_...").
// The atom comes from another client: any other name (WM_NAME, the toolkit's
// own properties) is not ours to read or delete.
bool IsCopyDataName(Display* display, Atom property) {
    if (property == None) {
        return false;
    }
    char* name = XGetAtomName(display, property);
    if (name == nullptr) {
        return false;
    }
    const std::string prefix = std::string(kMessageType) + "_";
    const bool ours = std::strncmp(name, prefix.c_str(), prefix.size()) == 0;
    XFree(name);
    return ours;
}

// The property's bytes when it is a copy-data property: type KRN_COPYDATA,
// format 8. Nothing when it is missing or of any other kind.
std::optional<std::vector<unsigned char>> ReadBytes(Display* display, Window window, Atom property,
                                                    Atom messageType, unsigned long size) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::optional<std::vector<unsigned char>> bytes;
    const long words = static_cast<long>((size + 3) / 4);
    if (XGetWindowProperty(display, window, property, 0, words, False, messageType, &type, &format,
                           &count, &remaining, &data) == Success &&
        type == messageType && format == 8) {
        bytes.emplace(data, data + (data != nullptr ? std::min(count, size) : 0));
    }
    if (data != nullptr) {
        XFree(data);
    }
    return bytes;
}

GdkFilterReturn OnXEvent(GdkXEvent* raw, GdkEvent*, gpointer user) {
    const auto* event = static_cast<const XEvent*>(raw);
    const auto* listener = static_cast<const Listener*>(user);
    if (event->type != ClientMessage || event->xclient.message_type != listener->messageType ||
        event->xclient.format != 32) {
        return GDK_FILTER_CONTINUE;
    }
    Display* display = event->xclient.display;
    const Window window = event->xclient.window;
    const auto property = static_cast<Atom>(event->xclient.data.l[3]);
    GdkDisplay* gdkDisplay = gdk_x11_lookup_xdisplay(display);

    CopyDataMessage message;
    message.wParam = event->xclient.data.l[0];
    message.dwData = event->xclient.data.l[1];
    const auto size = static_cast<unsigned long>(event->xclient.data.l[2]) & 0xFFFFFFFFul;
    // The atom comes from another program: a bad one must not end this one,
    // and only a property of the protocol's name and type is read and deleted.
    gdk_x11_display_error_trap_push(gdkDisplay);
    std::optional<std::vector<unsigned char>> bytes;
    if (IsCopyDataName(display, property)) {
        bytes = ReadBytes(display, window, property, listener->messageType, size);
    }
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    if (!bytes) {
        return GDK_FILTER_REMOVE;
    }
    message.data = std::move(*bytes);

    listener->handler(message);

    gdk_x11_display_error_trap_push(gdkDisplay);
    XDeleteProperty(display, window, property);
    XFlush(display);
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    return GDK_FILTER_REMOVE;
}

void FreeListener(gpointer user, GObject*) { delete static_cast<Listener*>(user); }

}  // namespace

bool SendCopyData(std::int64_t target, std::int64_t wParam, std::int64_t dwData,
                  std::span<const unsigned char> data) {
    if (target <= 0) {
        return false;
    }
    const x11::DisplayPtr display = x11::OpenDisplay();
    if (!display) {
        return false;
    }
    Display* d = display.get();
    const auto window = static_cast<Window>(target);
    x11::ErrorTrap trap(d);

    const Atom messageType = XInternAtom(d, kMessageType, False);
    const std::string propertyName = std::string(kMessageType) + "_" + std::to_string(getpid());
    const Atom property = XInternAtom(d, propertyName.c_str(), False);
    XSelectInput(d, window, PropertyChangeMask | StructureNotifyMask);
    static const unsigned char kNothing = 0;
    XChangeProperty(d, window, property, messageType, 8, PropModeReplace,
                    data.empty() ? &kNothing : data.data(), static_cast<int>(data.size()));
    if (trap.Failed()) {
        return false;
    }

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = messageType;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(wParam);
    event.xclient.data.l[1] = static_cast<long>(dwData);
    event.xclient.data.l[2] = static_cast<long>(data.size());
    event.xclient.data.l[3] = static_cast<long>(property);
    event.xclient.data.l[4] = 0;
    XSendEvent(d, window, False, NoEventMask, &event);
    if (trap.Failed()) {
        return false;
    }
    // A receiver that never answers only delays the sender.
    return WaitForDeletion(d, window, property);
}

void ListenForCopyData(std::int64_t window, CopyDataHandler handler) {
    GdkWindow* gdkWindow =
        gdk_x11_window_lookup_for_display(gdk_display_get_default(), static_cast<Window>(window));
    if (gdkWindow == nullptr) {
        return;
    }
    auto* listener = new Listener{
        std::move(handler),
        gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(gdkWindow), kMessageType)};
    gdk_window_add_filter(gdkWindow, OnXEvent, listener);
    g_object_weak_ref(G_OBJECT(gdkWindow), FreeListener, listener);
}

}  // namespace platform
