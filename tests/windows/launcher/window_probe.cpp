// Looks at the launcher's window from another process, as a user's desktop
// sees it. "size TITLE [SECONDS]": prints "WIDTHxHEIGHT" of the top-level
// window of that exact title, shown, and ends with 0, or ends with 1 when there is
// none (after waiting up to SECONDS for it: each start of a program under
// Wine costs seconds). "close TITLE": posts WM_CLOSE to it (the system's
// close, as the title bar's button sends it) and ends with 0, or 1 when there
// is none. "list": prints every top-level window, one line each (process id,
// shown or hidden, class, title), for a report of what a failed run left.
// "state TITLE": prints "topmost:1" or "topmost:0" (whether the window is kept
// above other programs' windows), then " focus:" and the class and control id
// of the window that has the keyboard in the window's thread ("none" for
// none), and ends with 0. "layout": prints "WIDTHxHEIGHT" of the main
// window as the launcher lays it out, for the scripts to compare with.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "app/DialogLayout.h"

namespace {

BOOL CALLBACK PrintWindow(HWND window, LPARAM) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t name[256] = L"";
    wchar_t title[256] = L"";
    GetClassNameW(window, name, 256);
    GetWindowTextW(window, title, 256);
    std::printf("%6lu %-6s %ls \"%ls\"\n", static_cast<unsigned long>(pid),
                IsWindowVisible(window) ? "shown" : "hidden", name, title);
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wcscmp(argv[1], L"list") == 0) return EnumWindows(PrintWindow, 0) ? 0 : 1;
    if (argc == 2 && std::wcscmp(argv[1], L"layout") == 0) {
        std::printf("%dx%d\n", dialog_layout::kWidth, dialog_layout::kHeight);
        return 0;
    }
    if (argc != 3 && argc != 4) {
        std::fputs("usage: window_probe size|close|state TITLE [SECONDS] | list | layout\n",
                   stderr);
        return 2;
    }
    const long waitMs = argc == 4 ? std::wcstol(argv[3], nullptr, 10) * 1000 : 0;
    // Shown, so that its size is the one it was shown with.
    const auto find = [&] {
        HWND found = FindWindowW(nullptr, argv[2]);
        return found != nullptr && IsWindowVisible(found) ? found : nullptr;
    };
    HWND window = find();
    for (long waited = 0; window == nullptr && waited < waitMs; waited += 100) {
        Sleep(100);
        window = find();
    }
    if (window == nullptr) return 1;
    if (std::wcscmp(argv[1], L"size") == 0) {
        RECT rect{};
        if (!GetWindowRect(window, &rect)) return 1;
        std::printf("%ldx%ld\n", rect.right - rect.left, rect.bottom - rect.top);
        return 0;
    }
    if (std::wcscmp(argv[1], L"close") == 0) return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
    if (std::wcscmp(argv[1], L"state") == 0) {
        const bool topmost = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        GUITHREADINFO thread{};
        thread.cbSize = sizeof thread;
        wchar_t name[256] = L"none";
        int id = 0;
        if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) &&
            thread.hwndFocus != nullptr) {
            GetClassNameW(thread.hwndFocus, name, 256);
            id = GetDlgCtrlID(thread.hwndFocus);
        }
        std::printf("topmost:%d focus:%ls:%d\n", topmost ? 1 : 0, name, id);
        return 0;
    }
    return 2;
}
