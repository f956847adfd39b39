// Warning boxes as MessageBoxW with no owner: a box owned by no window
// disables none, so the launcher's windows keep working while it is up. The
// box runs its own message loop on the thread that shows it.
#include "platform/MessageBox.h"

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/UiThread.h"

namespace platform {
namespace {

constexpr UINT kWarningStyle = MB_OK | MB_ICONWARNING | MB_SETFOREGROUND | MB_TOPMOST;

int ShowBox(const std::wstring& caption, const std::wstring& text) {
    return MessageBoxW(nullptr, text.c_str(), caption.c_str(), kWarningStyle);
}

// A box the UI thread asked for: the thread that shows it and what runs on
// the UI thread once it is closed.
struct OpenBox {
    DWORD thread = 0;
    std::vector<std::function<void()>> closed;
};

// Boxes asked for by the UI thread, by caption and text. Without this every
// click on a refused close would stack one more box.
std::mutex g_boxesMutex;
std::map<std::wstring, OpenBox>& UiThreadBoxes() {
    static auto* boxes = new std::map<std::wstring, OpenBox>;  // outlives the box threads
    return *boxes;
}

BOOL CALLBACK BringForward(HWND window, LPARAM) {
    if (!IsWindowVisible(window)) return TRUE;
    SetForegroundWindow(window);
    return FALSE;
}

struct Box {
    std::wstring caption;
    std::wstring text;
    std::wstring key;
};

DWORD WINAPI RunBox(void* data) {
    const std::unique_ptr<Box> box(static_cast<Box*>(data));
    ShowBox(box->caption, box->text);
    std::vector<std::function<void()>> closed;
    {
        std::lock_guard<std::mutex> forget(g_boxesMutex);
        const auto at = UiThreadBoxes().find(box->key);
        if (at != UiThreadBoxes().end()) {
            closed = std::move(at->second.closed);
            UiThreadBoxes().erase(at);
        }
    }
    for (const std::function<void()>& fn : closed) RunOnUiThread(fn);
    return 0;
}

void ShowForUiThread(const std::wstring& caption, const std::wstring& text,
                     std::function<void()> closed) {
    const std::wstring key = caption + L'\n' + text;
    std::lock_guard<std::mutex> lock(g_boxesMutex);
    const auto open = UiThreadBoxes().find(key);
    if (open != UiThreadBoxes().end()) {
        // Its thread is still in MessageBoxW: the box is that thread's window.
        EnumThreadWindows(open->second.thread, BringForward, 0);
        if (closed) open->second.closed.push_back(std::move(closed));
        return;
    }
    // Waiting on the UI thread would stop the very windows that must stay
    // responsive, so the box gets a thread of its own; nobody waits for it.
    auto* box = new Box{caption, text, key};
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, RunBox, box, 0, &threadId);
    if (thread == nullptr) {
        delete box;
        return;
    }
    CloseHandle(thread);
    OpenBox& entry = UiThreadBoxes()[key];
    entry.thread = threadId;
    if (closed) entry.closed.push_back(std::move(closed));
}

}  // namespace

void ShowWarningBox(const std::wstring& caption, const std::wstring& text) {
    ShowWarningBox(caption, text, nullptr);
}

void ShowWarningBox(const std::wstring& caption, const std::wstring& text,
                    std::function<void()> closed) {
    if (IsUiThread()) {
        ShowForUiThread(caption, text, std::move(closed));
        return;
    }
    ShowBox(caption, text);
    if (closed) closed();
}

void ShowWarningBoxAndWait(const std::wstring& caption, const std::wstring& text) {
    ShowBox(caption, text);
}

}  // namespace platform
