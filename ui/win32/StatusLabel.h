// The status text beside the progress bar (control 1008): a static control
// whose text the package worker changes from its own thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "app/MainWindow.h"

class StatusLabel final : public StatusText {
public:
    // The control while the dialog's window lives (UI thread).
    void Attach(HWND window) { window_ = window; }
    void Detach() { window_ = nullptr; }
    // From any thread: hides the text, sets it and shows it again, so the
    // background picture is painted afresh beneath it.
    void Replace(const std::wstring& text) override;

private:
    std::atomic<HWND> window_{nullptr};
};
