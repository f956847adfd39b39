// A stand-in for a host program in tests: a plain Xlib window that takes one
// copy-data message and writes it to a file, or a sender of one message.
//   krn_copydata_host listen OUT [X Y W H]   prints its window id, waits
//       for one message, writes "wParam dwData cbData\n" and the bytes to OUT
//   krn_copydata_host send WINDOW WPARAM DWDATA [TEXT]   exit 0 when acknowledged
//   krn_copydata_host flood WINDOW N   sends N empty messages, exit 0 when all were
//       acknowledged
//   krn_copydata_host forge WINDOW PROPERTY [TEXT]   a hostile client: stores TEXT
//       in PROPERTY as type STRING when given, announces PROPERTY in a copy-data
//       message, then sends a proper message and waits for it; prints "kept"
//       (exit 0) when PROPERTY is still there, "deleted" (exit 1) otherwise
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>

#include "platform/CopyData.h"

namespace {

// The receiving side written straight from the protocol description, so the
// launcher's sender is checked against an independent reader.
int Listen(const char* out, int x, int y, int width, int height) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 2;
    }
    const Window window = XCreateSimpleWindow(
        display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
        static_cast<unsigned>(height), 0, 0, WhitePixel(display, DefaultScreen(display)));
    XStoreName(display, window, "copydata host");
    XMapRaised(display, window);
    XSync(display, False);
    std::printf("%lu\n", window);
    std::fflush(stdout);
    const Atom type = XInternAtom(display, "KRN_COPYDATA", False);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != ClientMessage || event.xclient.message_type != type) {
            continue;
        }
        const long* l = event.xclient.data.l;
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, window, static_cast<Atom>(l[3]), 0, (l[2] + 3) / 4, True, type,
                           &actualType, &format, &count, &remaining, &data);
        std::ofstream file(out, std::ios::binary);
        file << l[0] << ' ' << l[1] << ' ' << l[2] << ' ' << format << '\n';
        if (data != nullptr) {
            file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(count));
            XFree(data);
        }
        file.close();
        XSync(display, False);
        XCloseDisplay(display);
        return 0;
    }
}

int Send(const char* window, const char* wParam, const char* dwData, const char* text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const bool acknowledged =
        platform::SendCopyData(std::strtoll(window, nullptr, 10), std::strtoll(wParam, nullptr, 10),
                               std::strtoll(dwData, nullptr, 10),
                               std::span<const unsigned char>(bytes, std::strlen(text)));
    return acknowledged ? 0 : 1;
}

int Flood(const char* window, long count) {
    const std::int64_t target = std::strtoll(window, nullptr, 10);
    for (long i = 0; i < count; ++i) {
        if (!platform::SendCopyData(target, 0, 0, {})) {
            return 1;
        }
    }
    return 0;
}

int Forge(const char* windowText, const char* propertyName, const char* text) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 2;
    }
    const auto window = static_cast<Window>(std::strtoull(windowText, nullptr, 10));
    const Atom property = XInternAtom(display, propertyName, False);
    if (text != nullptr) {
        XChangeProperty(display, window, property, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text),
                        static_cast<int>(std::strlen(text)));
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "KRN_COPYDATA", False);
    event.xclient.format = 32;
    event.xclient.data.l[2] = 64;
    event.xclient.data.l[3] = static_cast<long>(property);
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    // The receiver takes messages in order: once this one is acknowledged,
    // the forged one has been dealt with.
    if (!platform::SendCopyData(static_cast<std::int64_t>(window), 0, 0, {})) {
        XCloseDisplay(display);
        return 2;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format,
                       &count, &remaining, &data);
    if (data != nullptr) {
        XFree(data);
    }
    XCloseDisplay(display);
    std::printf("%s\n", type != None ? "kept" : "deleted");
    return type != None ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "listen" && (argc == 3 || argc == 7)) {
        const bool placed = argc == 7;
        return Listen(argv[2], placed ? std::atoi(argv[3]) : 0, placed ? std::atoi(argv[4]) : 0,
                      placed ? std::atoi(argv[5]) : 10, placed ? std::atoi(argv[6]) : 10);
    }
    if (mode == "send" && (argc == 5 || argc == 6)) {
        return Send(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : "");
    }
    if (mode == "flood" && argc == 4) {
        return Flood(argv[2], std::atol(argv[3]));
    }
    if (mode == "forge" && (argc == 4 || argc == 5)) {
        return Forge(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    }
    std::fprintf(stderr,
                 "usage: %s listen OUT [X Y W H] | send WINDOW WPARAM DWDATA [TEXT] | flood "
                 "WINDOW N | forge WINDOW PROPERTY [TEXT]\n",
                 argv[0]);
    return 2;
}
