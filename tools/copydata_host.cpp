// A stand-in for a host program in tests: a plain Xlib window that takes one
// copy-data message and writes it to a file, or a sender of one message.
//   krn_copydata_host listen OUT [X Y W H]   prints its window id, waits
//       for one message, writes "wParam dwData cbData\n" and the bytes to OUT
//   krn_copydata_host send WINDOW WPARAM DWDATA [TEXT]   exit 0 when acknowledged
#include <X11/Xlib.h>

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
    std::fprintf(stderr, "usage: %s listen OUT [X Y W H] | send WINDOW WPARAM DWDATA [TEXT]\n",
                 argv[0]);
    return 2;
}
