// The launcher's front on Linux: GTK for the window system and the main
// dialog, WebKitGTK for its page.
#include <memory>

#include "platform/WindowSystem.h"
#include "ui/SeamFront.h"
#include "ui/gtk/MainDlg.h"

namespace {

class GtkFront final : public SeamFront {
public:
    // Before any thread exists: it changes the environment.
    GtkFront() { platform::KeepGlOutOfThisProcess(); }

protected:
    int RunDialog(LauncherDialog& dialog, LoginBridge& bridge) override {
        MainDlg dlg(dialog, bridge);
        return dlg.DoModal();
    }
};

}  // namespace

std::unique_ptr<LauncherFront> MakeLauncherFront() { return std::make_unique<GtkFront>(); }
