// The main dialog on Windows: a borderless 1280 x 725 window shaped by its
// background picture, holding two picture buttons, the progress bar, the
// status text and the page view.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "ui/DialogWindow.h"

class LauncherDialog;
class LoginBridge;

class MainDlg final : public DialogBackend {
public:
    MainDlg(LauncherDialog& rules, LoginBridge& bridge);
    ~MainDlg() override;
    MainDlg(const MainDlg&) = delete;
    MainDlg& operator=(const MainDlg&) = delete;

    // Builds the window and runs its messages until it is destroyed; the
    // dialog's result (kIdCancel unless ended otherwise).
    int DoModal();
    // DialogBackend, UI thread only. Bringing forward happens once the
    // messages run (the dialog manager gives the focus to the first control
    // after the dialog's initialisation) and gives the keyboard to the page
    // (to the dialog when it has none).
    void SetTopmost(bool topmost) override;
    void BringForward() override;
    bool DestroyWindow() override;
    std::int64_t NativeHandle() const override;
    HWND window() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
