// Copy-data messages as the system has them: WM_COPYDATA with a
// COPYDATASTRUCT, sent synchronously; the receiving window is subclassed so
// that its WM_COPYDATA reaches the handler.
#include "platform/CopyData.h"

#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

namespace platform {
namespace {

constexpr UINT kAnswerWaitMs = 2000;
constexpr UINT_PTR kSubclassId = 0x4b524e;  // "KRN"

struct Listener {
    CopyDataHandler handler;
};

LRESULT CALLBACK CopyDataSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR id, DWORD_PTR data) {
    auto* listener = reinterpret_cast<Listener*>(data);
    if (message == WM_COPYDATA && lParam != 0) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        CopyDataMessage received;
        received.wParam = static_cast<std::int64_t>(wParam);
        received.dwData = static_cast<std::int64_t>(copy->dwData);
        if (copy->lpData != nullptr && copy->cbData > 0) {
            const auto* bytes = static_cast<const unsigned char*>(copy->lpData);
            received.data.assign(bytes, bytes + copy->cbData);
        }
        return listener->handler(received);
    }
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, CopyDataSubclass, id);
        delete listener;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

bool SendCopyData(std::int64_t target, std::int64_t wParam, std::int64_t dwData,
                  std::span<const unsigned char> data) {
    if (target <= 0 || data.size() > MAXDWORD) return false;
    HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(target));
    if (!IsWindow(window)) return false;
    COPYDATASTRUCT copy{};
    copy.dwData = static_cast<ULONG_PTR>(dwData);
    copy.cbData = static_cast<DWORD>(data.size());
    copy.lpData = const_cast<unsigned char*>(data.data());
    // The system copies the bytes into the receiver before the wait starts;
    // a receiver that never answers only delays the sender.
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(window, WM_COPYDATA, static_cast<WPARAM>(wParam),
                               reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL, kAnswerWaitMs,
                               &answer) != 0;
}

void ListenForCopyData(std::int64_t window, CopyDataHandler handler) {
    HWND hwnd = reinterpret_cast<HWND>(static_cast<INT_PTR>(window));
    DWORD owner = 0;
    // Only a window of this process, on the thread that owns it, can be
    // subclassed.
    if (GetWindowThreadProcessId(hwnd, &owner) != GetCurrentThreadId() ||
        owner != GetCurrentProcessId()) {
        return;
    }
    auto* listener = new Listener{std::move(handler)};
    if (!SetWindowSubclass(hwnd, CopyDataSubclass, kSubclassId,
                           reinterpret_cast<DWORD_PTR>(listener))) {
        delete listener;
        return;
    }
    // The launcher runs with raised rights and the game it starts with the
    // same; a sender of lower integrity is let through too, as any client
    // may send on the other platforms.
    ChangeWindowMessageFilterEx(hwnd, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
}

}  // namespace platform
