// Runs the Win32 main dialog on its own for the front's tests, with a
// stand-in package work the test steers by file: half the package "arrives"
// at once, the rest once a file "release" appears in the current directory.
//   front_driver GAME_DIR [HOST_WINDOW]
// Logs into ./qor/logs/.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/GameState.h"
#include "app/KRNLaunch.h"
#include "app/LauncherDialog.h"
#include "app/LauncherFront.h"
#include "app/LoginBridge.h"
#include "app/MainWindow.h"
#include "log/Log.h"
#include "net/DownloadEngine.h"

namespace {

void StandInPackageWork(MainWindow& window) {
    TransferProgress& progress = DownloadEngine::GetInstance().Progress();
    progress.expected = 1000;
    progress.received = 500;
    while (GetFileAttributesW(L"release") == INVALID_FILE_ATTRIBUTES) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    window.Replace(L"正在安装...");
    progress.received = 1000;
    g_bGameReady = true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s GAME_DIR [HOST_WINDOW]\n", argv[0]);
        return 2;
    }
    DownloadConfig config;
    config.m_strPath = argv[1];
    CmdLineValues cmdline;
    if (argc > 2) cmdline.winId = std::atoi(argv[2]);
    krnlog::Facility& log = krnlog::Facility::Instance();
    log.Configure(kLogConfig);
    krnlog::g_mainLogger = log.FindLogger("Main");
    log.Start();
    const std::unique_ptr<LauncherFront> front = MakeLauncherFront();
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
