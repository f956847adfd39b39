// Runs the main dialog on its own for the window tests of every system,
// through the launcher's own front, with a stand-in package work the test
// steers by file: half the package "arrives" at once, the rest (with --fail,
// nothing more) once a file "release" appears in the current directory.
//   krn_window_driver GAME_DIR [HOST_WINDOW] [--fail]
// Holds ./KRNLaunch.lock as a launcher holds its install directory's lock,
// so the lock names the dialog's window once it is up (InstanceLockOwner);
// logs into ./qor/logs/ (and the log's console echo to standard output).
// Ends with the dialog's result (kIdCancel, 2, unless ended otherwise).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "app/DialogLayout.h"
#include "app/GameState.h"
#include "app/KRNLaunch.h"
#include "app/LauncherDialog.h"
#include "app/LauncherFront.h"
#include "app/LoginBridge.h"
#include "app/MainWindow.h"
#include "log/Log.h"
#include "net/DownloadEngine.h"
#include "platform/InstanceLock.h"
#include "util/InstallLayout.h"

namespace {

// Set before any thread starts.
bool g_failDownload = false;

bool Released() {
    std::error_code error;
    return std::filesystem::exists("release", error);
}

void StandInPackageWork(MainWindow& window) {
    TransferProgress& progress = DownloadEngine::GetInstance().Progress();
    progress.expected = 1000;
    progress.received = 500;
    while (!Released()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!g_failDownload) {
        window.Replace(dialog_layout::kInstallingText);
        progress.received = 1000;
    }
    g_bGameReady = true;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread: a front may change the environment.
    const std::unique_ptr<LauncherFront> front = MakeLauncherFront();
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s GAME_DIR [HOST_WINDOW] [--fail]\n", argv[0]);
        return 2;
    }
    DownloadConfig config;
    config.m_strPath = argv[1];
    CmdLineValues cmdline;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--fail") {
            g_failDownload = true;
        } else {
            cmdline.winId = std::atoi(argv[i]);
        }
    }
    platform::TakeInstanceLock(kInstanceLockName);
    krnlog::Facility& log = krnlog::Facility::Instance();
    log.Configure(kLogConfig);
    krnlog::g_mainLogger = log.FindLogger("Main");
    log.Start();
    if (!front->InitWindowSystem()) return 3;
    int result = 0;
    {
        DownloadEngine& engine = DownloadEngine::GetInstance();
        LauncherDialog rules(config, cmdline, engine, StandInPackageWork);
        LoginBridge bridge(config, cmdline, engine);
        result = front->RunMainDialog(rules, bridge);
    }
    log.Stop();
    return result;
}
