// The launcher's only window: a picture-shaped 1280 x 725 dialog with two
// picture buttons, a progress bar, a status text and the embedded page. It
// draws and forwards events; what they mean is LauncherDialog's.
// This header is free of window-system types; ui/gtk/MainDlgParts.h has them.
#pragma once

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

    // Builds the window and runs the main loop until the window is destroyed.
    int DoModal();
    // DialogBackend. Destroying the window ends DoModal; the handle is an X11
    // window id.
    void SetTopmost(bool topmost) override;
    void BringForward() override;
    bool DestroyWindow() override;
    std::int64_t NativeHandle() const override;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};
