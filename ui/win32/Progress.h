// The download progress bar (control 1006): a child window painted as two
// flat fills, track and done part. Its state is set from any thread; the
// window lives on the UI thread and may be gone before the threads that feed
// it end.
#pragma once

#include <windows.h>

#include <atomic>

#include "ui/ProgressFill.h"

class CProgress final : public ProgressState {
public:
    // The window class the dialog template names for the bar; registered
    // before the dialog is made from the template.
    static constexpr wchar_t kClassName[] = L"KRNLaunchProgress";
    static void RegisterWindowClass();
    // Makes `window`, a window of that class, this bar's (UI thread).
    void Attach(HWND window);
    HWND window() const { return window_; }

    void Redraw() override;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint(HWND window);

    std::atomic<HWND> window_{nullptr};
};
