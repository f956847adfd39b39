// The launcher's front on Windows: user32 for the window system and the main
// dialog, the system's web browser control for its page. The shared front
// needs nothing more here.
#include <memory>

#include "ui/SeamFront.h"

std::unique_ptr<LauncherFront> MakeLauncherFront() { return std::make_unique<SeamFront>(); }
