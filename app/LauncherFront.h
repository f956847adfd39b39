// What a platform's window front gives the launcher's start-up: the window
// system before any window of its own exists, and the main dialog. The GTK and
// WebKit front (ui/, web/) implements it on Linux; a Windows front implements
// the same. Exactly one front is linked into the launcher; it provides
// MakeLauncherFront, which the program's entry point calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class LauncherDialog;
class LoginBridge;

class LauncherFront {
public:
    virtual ~LauncherFront() = default;

    // Whether a top-level window with exactly this (UTF-8) title is shown.
    virtual bool WindowWithTitleExists(const std::string& utf8Title) = 0;
    // Raises exactly the window `window` when it is titled `utf8Title` and the
    // window system says process `ownerPid` made it. True when it was raised.
    virtual bool RaiseOwnedWindow(std::int64_t window, const std::string& utf8Title,
                                  long ownerPid) = 0;
    // Opens the window system; false when there is none (no display).
    virtual bool InitWindowSystem() = 0;
    // For a start that cannot go on, before any window of its own: opens the
    // window system and shows a warning box until the player closes it;
    // returns at once when there is no display.
    virtual void ShowStartFailure(const std::wstring& caption, const std::wstring& text) = 0;
    // Builds the main window around `dialog`'s rules with the page view
    // carrying `bridge`, and runs it until the window is destroyed. The
    // dialog's result: kIdCancel when it was cancelled.
    virtual int RunMainDialog(LauncherDialog& dialog, LoginBridge& bridge) = 0;
};

// The front linked into this program.
std::unique_ptr<LauncherFront> MakeLauncherFront();
