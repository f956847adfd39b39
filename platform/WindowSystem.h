// Start-up of the window system for the UI thread.
#pragma once

namespace platform {

// Keeps the OpenGL stack out of the launcher's own process. The window draws
// with cairo and the page is drawn by the web engine's own process, yet the
// toolkit's GL probe at start-up and the web engine's EGL start-up in this
// process each load the system's GL driver (with Mesa's software driver about
// 50 MB, most of it LLVM). Asks the toolkit to skip its probe and gives this
// process's EGL no driver, each only when the user has not set that setting
// already. Call first thing in main, before any thread starts: it changes the
// environment.
void KeepGlOutOfThisProcess();

// Takes those settings back out of the environment, so that the programs the
// launcher starts (the web engine's processes, which draw with EGL, and the
// game) get the user's own environment. Call once the web view exists and the
// toolkit is up; a setting the user made is left alone.
void RestoreGlForChildProcesses();

// Opens the display and prepares the toolkit; false when no display is
// available. Call on the UI thread before any window exists.
bool InitWindowSystem();

}  // namespace platform
