// The launcher's only window: a picture-shaped 1280 x 725 dialog with two
// picture buttons, a progress bar, a status text and the embedded page. It
// draws and forwards events; what they mean is LauncherDialog's. One class
// for both fronts: ui/gtk/MainDlg.cpp and ui/win32/MainDlg.cpp each define it
// with an Impl of their own. This header is free of window-system types;
// ui/gtk/MainDlgParts.h has the GTK front's.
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

    // Builds the window and runs its messages until it is destroyed; the
    // dialog's result (kIdCancel unless ended otherwise).
    int DoModal();
    // DialogBackend, UI thread only. Destroying the window ends DoModal; the
    // handle is an X11 window id or an HWND. On Windows bringing forward
    // happens once the messages run (the dialog manager gives the focus to the
    // first control after the dialog's initialisation) and gives the keyboard
    // to the page (to the dialog when it has none).
    void SetTopmost(bool topmost) override;
    void BringForward() override;
    bool DestroyWindow() override;
    std::int64_t NativeHandle() const override;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};
