// The thread that downloads the game package and unpacks it into the game
// directory.
#pragma once

#include <string>

class DownloadEngine;
struct DownloadConfig;
struct UnpackProgress;

// What the worker shows the player. The window's implementation marshals each
// call to the UI thread and waits for it.
class StatusText {
public:
    virtual ~StatusText() = default;
    // Hides the status text, sets `text`, shows it again.
    virtual void Replace(const std::wstring& text) = 0;
};

// A warning box with no owner window; Show blocks until the player closes it.
class WarningBox {
public:
    virtual ~WarningBox() = default;
    virtual void Show(const std::wstring& caption, const std::wstring& text) = 0;
};

// Runs the whole package sequence on the calling thread: downloads the package
// `config` names through `engine`, unpacks it into the game directory, tells
// the player through `status` and `box`, and marks the package work as over
// whatever the outcome. Returns 1.
int RunPackageSequence(StatusText& status, WarningBox& box, const DownloadConfig& config,
                       DownloadEngine& engine);

// The bytes the running (or last) unpack wrote and the whole it declares.
const UnpackProgress& PackageUnpackProgress();
