// The download progress bar (control 1006): a child window painted as two
// flat fills, track and done part. Its state is set from any thread; the
// window lives on the UI thread and may be gone before the threads that feed
// it end.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

class ProgressBar {
public:
    // The window class the dialog template names for the bar; registered
    // before the dialog is made from the template.
    static constexpr wchar_t kClassName[] = L"KRNLaunchProgress";
    static void RegisterWindowClass();
    // Makes `window`, a window of that class, this bar's (UI thread).
    void Attach(HWND window);
    HWND window() const { return window_; }

    void SetRange32(std::int32_t minimum, std::int32_t maximum);
    void SetPos(std::int32_t position);
    // Repaints the bar now, from any thread (waits for the UI thread).
    void Redraw();

    std::int32_t minimum() const { return minimum_; }
    std::int32_t maximum() const { return maximum_; }
    std::int32_t position() const { return position_; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint(HWND window);

    std::atomic<HWND> window_{nullptr};
    std::atomic<std::int32_t> minimum_{0};
    std::atomic<std::int32_t> maximum_{100};
    std::atomic<std::int32_t> position_{0};
};
