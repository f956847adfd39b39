// Marshalling to the UI thread through a hidden message-only window that the
// UI thread owns: SendMessageW runs the call in that thread's message
// handling and returns once it has run.
#include "platform/UiThread.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace platform {
namespace {

constexpr wchar_t kWindowClass[] = L"KRNLaunchUiCalls";
constexpr UINT kRunCall = WM_APP + 1;

std::atomic<DWORD> g_uiThread{0};

// The window is created by SetUiThread; a call made before that waits for it.
std::mutex g_windowMutex;
std::condition_variable g_windowReady;
HWND g_window = nullptr;

LRESULT CALLBACK CallWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunCall) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateCallWindow() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = CallWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    // A second registration (the class exists already) fails harmlessly.
    RegisterClassExW(&windowClass);
    return CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           windowClass.hInstance, nullptr);
}

}  // namespace

void SetUiThread() {
    // The window belongs to the thread that creates it, and its messages are
    // handled only while that thread pumps: before its loop runs, a sent
    // call waits in the queue, as on the other platforms.
    HWND window = CreateCallWindow();
    g_uiThread = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(g_windowMutex);
    g_window = window;
    g_windowReady.notify_all();
}

bool IsUiThread() { return g_uiThread.load() == GetCurrentThreadId(); }

void RunOnUiThread(const std::function<void()>& fn) {
    if (IsUiThread()) {
        fn();
        return;
    }
    HWND window = nullptr;
    {
        std::unique_lock<std::mutex> lock(g_windowMutex);
        g_windowReady.wait(lock, [] { return g_window != nullptr; });
        window = g_window;
    }
    SendMessageW(window, kRunCall, 0, reinterpret_cast<LPARAM>(&fn));
}

}  // namespace platform
