// The part of a launcher front that is the same on every system: finding and
// raising windows by title, opening the window system and the box of a start
// that cannot go on, which the window half of the platform seam does, and the
// page's loads going to the dialog's rules, and running the front's MainDlg.
#pragma once

#include <cstdint>
#include <string>

#include "app/LauncherFront.h"

class SeamFront : public LauncherFront {
public:
    bool WindowWithTitleExists(const std::string& utf8Title) override;
    bool RaiseOwnedWindow(std::int64_t window, const std::string& utf8Title,
                          long ownerPid) override;
    bool InitWindowSystem() override;
    void ShowStartFailure(const std::wstring& caption, const std::wstring& text) override;
    // The front's MainDlg, run until its window is destroyed; meanwhile
    // `bridge` tells `dialog` of every page load.
    int RunMainDialog(LauncherDialog& dialog, LoginBridge& bridge) final;
};
