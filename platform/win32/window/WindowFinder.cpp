// Finding and raising another program's top-level window by its exact title.
#include "platform/WindowFinder.h"

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/CodePage.h"

namespace platform {
namespace {

std::wstring TitleOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return {};
    std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
    title.resize(static_cast<std::size_t>(GetWindowTextW(window, title.data(), length + 1)));
    return title;
}

bool OwnedBy(HWND window, long pid) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    return static_cast<long>(owner) == pid;
}

// FindWindowW compares titles without regard to case and stops at its first
// match; each candidate is checked for the exact title and the owner, and
// the search goes on past those that fail.
HWND FindByTitle(const std::string& utf8Title, std::optional<long> ownerPid) {
    const std::optional<std::wstring> title = Utf8ToWide(utf8Title);
    if (!title || title->empty()) return nullptr;
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, nullptr, title->c_str())) != nullptr) {
        if (TitleOf(window) == *title && (!ownerPid || OwnedBy(window, *ownerPid))) return window;
    }
    return nullptr;
}

void ShowAndFocus(HWND window) {
    if (IsIconic(window)) {
        ShowWindow(window, SW_RESTORE);
    } else if (!IsWindowVisible(window)) {
        ShowWindow(window, SW_SHOWNORMAL);
    }
    // The system often refuses the foreground to a process that is not in it
    // and only flashes the taskbar button; putting the window on top of every
    // other window and back to the normal band first brings it forward even
    // then.
    constexpr UINT kOnlyOrder = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, kOnlyOrder);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, kOnlyOrder);
    SetForegroundWindow(window);
}

}  // namespace

bool WindowWithTitleExists(const std::string& utf8Title) {
    return FindByTitle(utf8Title, std::nullopt) != nullptr;
}

bool RaiseWindowByTitle(const std::string& utf8Title, std::optional<long> ownerPid) {
    HWND window = FindByTitle(utf8Title, ownerPid);
    if (window == nullptr) return false;
    ShowAndFocus(window);
    return true;
}

bool RaiseOwnedWindow(std::int64_t window, const std::string& utf8Title, long ownerPid) {
    // The window's thread's process is the system's record; no window
    // property can change it.
    const HWND handle = reinterpret_cast<HWND>(static_cast<std::intptr_t>(window));
    const std::optional<std::wstring> title = Utf8ToWide(utf8Title);
    if (window == 0 || !title || !IsWindow(handle) || TitleOf(handle) != *title ||
        !OwnedBy(handle, ownerPid)) {
        return false;
    }
    ShowAndFocus(handle);
    return true;
}

}  // namespace platform
