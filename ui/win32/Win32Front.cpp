// The launcher's front on Windows: user32 for the window system and the main
// dialog, the system's web browser control for its page.
#include <memory>

#include "ui/SeamFront.h"
#include "ui/win32/MainDlg.h"

namespace {

class Win32Front final : public SeamFront {
protected:
    int RunDialog(LauncherDialog& dialog, LoginBridge& bridge) override {
        MainDlg dlg(dialog, bridge);
        return dlg.DoModal();
    }
};

}  // namespace

std::unique_ptr<LauncherFront> MakeLauncherFront() { return std::make_unique<Win32Front>(); }
