// The launcher's front on Linux: GTK for the window system and the main
// dialog, WebKitGTK for its page.
#include <memory>

#include "platform/WindowSystem.h"
#include "ui/SeamFront.h"

namespace {

class GtkFront final : public SeamFront {
public:
    // Before any thread exists: it changes the environment.
    GtkFront() { platform::KeepGlOutOfThisProcess(); }
};

}  // namespace

std::unique_ptr<LauncherFront> MakeLauncherFront() { return std::make_unique<GtkFront>(); }
