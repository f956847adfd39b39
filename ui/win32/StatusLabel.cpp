// Changing the status text on the UI thread.
#include "ui/win32/StatusLabel.h"

#include "platform/UiThread.h"

void StatusLabel::Replace(const std::wstring& text) {
    platform::RunOnUiThread([&] {
        if (HWND window = window_.load()) {
            ShowWindow(window, SW_HIDE);
            SetWindowTextW(window, text.c_str());
            ShowWindow(window, SW_SHOW);
        }
    });
}
