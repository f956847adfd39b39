// The main dialog's behaviour, apart from any toolkit: what happens when the
// window has been made, when the close button is pressed, when the page has
// loaded, when the window is about to go and when another program sends a
// message. A platform's front builds
// the window (a MainWindow), forwards these events, and does nothing else of
// its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/CmdLine.h"
#include "app/DownloadConfig.h"
#include "platform/CopyData.h"

class DownloadEngine;
class MainWindow;

// The result of a cancelled dialog (Escape, or the system's close request).
inline constexpr int kIdCancel = 2;

class LauncherDialog {
public:
    // The package work, run on a thread of its own that is never joined. It
    // must mark the package work as over when it ends (g_bGameReady).
    using PackageWork = std::function<void(MainWindow& window)>;

    // The values are the launcher's, complete before the dialog exists; the
    // configuration is copied for the threads, which may outlive the dialog.
    // Without `work` the package worker downloads and unpacks the package.
    LauncherDialog(const DownloadConfig& config, const CmdLineValues& cmdline,
                   DownloadEngine& engine, PackageWork work = {});

    // The window and its controls exist: keeps it above other programs'
    // windows until the page has loaded, and starts the package work and the
    // progress feed when the game is missing, otherwise shows the work done.
    void OnInitDialog(const std::shared_ptr<MainWindow>& window);
    // The close button: refused with a warning box while the package work
    // runs; otherwise the window goes and the host window hears of it.
    void OnClosePressed();
    // The page view has loaded a document: the window is no longer kept above
    // other programs' windows, and it comes forward with the keyboard in the
    // page. A load that comes before OnInitDialog (a page view that completes
    // while the dialog is being made) takes effect there.
    void OnPageLoaded();
    // The window is about to be destroyed, however the dialog ends: a later
    // start no longer looks for it and waits for this copy's lock instead.
    void OnWindowClosing();
    // A copy-data message from another program (the game); its answer.
    long OnCopyData(const platform::CopyDataMessage& message);

    // Whether the package work runs: the game's executable is not in its
    // directory (looked up by the directory's own bytes, as the download, the
    // extraction and the launch use them), or, with a version, the game is to
    // be updated or repaired.
    bool PackageWorkNeeded() const;

private:
    void StartOrFinish();

    DownloadConfig config_;
    CmdLineValues cmdline_;
    DownloadEngine& engine_;
    PackageWork work_;
    std::shared_ptr<MainWindow> window_;
    bool page_loaded_ = false;
};
