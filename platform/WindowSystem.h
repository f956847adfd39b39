// Start-up of the window system for the UI thread.
#pragma once

namespace platform {

// Opens the display and prepares the toolkit; false when no display is
// available. Call on the UI thread before any window exists.
bool InitWindowSystem();

}  // namespace platform
