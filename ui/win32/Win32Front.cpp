// The launcher's front on Windows: user32 for the window system and the main
// dialog, the system's web browser control for its page.
#include <memory>

#include "app/LauncherFront.h"
#include "platform/WindowFinder.h"
#include "platform/WindowSystem.h"
#include "ui/win32/MainDlg.h"

namespace {

class Win32Front final : public LauncherFront {
public:
    bool WindowWithTitleExists(const std::string& utf8Title) override {
        return platform::WindowWithTitleExists(utf8Title);
    }
    bool RaiseWindowByTitle(const std::string& utf8Title, std::optional<long> ownerPid) override {
        return platform::RaiseWindowByTitle(utf8Title, ownerPid);
    }
    bool InitWindowSystem() override { return platform::InitWindowSystem(); }
    int RunMainDialog(LauncherDialog& dialog, LoginBridge& bridge) override {
        Win32MainDlg dlg(dialog, bridge);
        return dlg.DoModal();
    }
};

}  // namespace

std::unique_ptr<LauncherFront> MakeLauncherFront() { return std::make_unique<Win32Front>(); }
