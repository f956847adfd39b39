// The launcher's front on Linux: GTK for the window system and the main
// dialog, WebKitGTK for its page.
#include <memory>

#include "app/LauncherFront.h"
#include "platform/WindowFinder.h"
#include "platform/WindowSystem.h"
#include "ui/MainDlg.h"

namespace {

class GtkFront final : public LauncherFront {
public:
    // Before any thread exists: it changes the environment.
    GtkFront() { platform::KeepGlOutOfThisProcess(); }

    bool WindowWithTitleExists(const std::string& utf8Title) override {
        return platform::WindowWithTitleExists(utf8Title);
    }
    bool RaiseWindowByTitle(const std::string& utf8Title, std::optional<long> ownerPid) override {
        return platform::RaiseWindowByTitle(utf8Title, ownerPid);
    }
    bool InitWindowSystem() override { return platform::InitWindowSystem(); }
    int RunMainDialog(LauncherDialog& dialog, LoginBridge& bridge) override {
        MainDlg dlg(dialog, bridge);
        return dlg.DoModal();
    }
};

}  // namespace

std::unique_ptr<LauncherFront> MakeLauncherFront() { return std::make_unique<GtkFront>(); }
