// The launcher's only window: a picture-shaped 1280 x 725 dialog with two
// picture buttons, a progress bar, a status text and the embedded page. It
// draws and forwards events; what they mean is LauncherDialog's.
// This header is free of window-system types; ui/MainDlgParts.h has them.
#pragma once

#include <cstdint>
#include <memory>

class LauncherDialog;
class LoginBridge;

class MainDlg {
public:
    MainDlg(LauncherDialog& rules, LoginBridge& bridge);
    ~MainDlg();
    MainDlg(const MainDlg&) = delete;
    MainDlg& operator=(const MainDlg&) = delete;

    // Builds the window and runs the main loop until the window is destroyed.
    int DoModal();
    // Destroys the window, which ends DoModal. True when it was destroyed.
    bool DestroyWindow();
    // The window's handle as other processes know it (an X11 window id).
    std::int64_t NativeHandle() const;
    // The rules the window's events go to.
    LauncherDialog& Rules();

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};
