// Runs the main dialog on its own for the window tests, with a stand-in
// package worker the test steers by signal (SIGUSR2 ends the package work;
// WebKit's JavaScriptCore takes SIGUSR1 for itself).
//   krn_window_driver GAME_DIR [HOST_WINDOW] [--fail]
// Prints "window:<id>" once the dialog runs; logs into ./qor/logs/ (and
// the log's console echo to standard output). Holds ./KRNLaunch.lock, as a
// launcher holds its install directory's lock.
#include <glib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/GameState.h"
#include "app/KRNLaunch.h"
#include "app/LauncherDialog.h"
#include "app/LoginBridge.h"
#include "app/MainWindow.h"
#include "log/Log.h"
#include "net/DownloadEngine.h"
#include "platform/InstanceLock.h"
#include "platform/WindowSystem.h"
#include "ui/MainDlg.h"

namespace {

std::atomic<bool> g_release{false};
bool g_failDownload = false;

void OnRelease(int) { g_release = true; }

gboolean PrintWindowId(gpointer dialog) {
    std::printf("window:%lld\n",
                static_cast<long long>(static_cast<MainDlg*>(dialog)->NativeHandle()));
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
}

// Stands in for the package worker: half the package "arrives" at once, the
// rest (or, with --fail, nothing more) when the test says so.
void StandInPackageWork(MainWindow& window) {
    TransferProgress& progress = DownloadEngine::GetInstance().Progress();
    progress.expected = 1000;
    progress.received = 500;
    while (!g_release) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!g_failDownload) {
        window.Replace(L"正在安装...");
        progress.received = 1000;
    }
    g_bGameReady = true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s GAME_DIR [HOST_WINDOW] [--fail]\n", argv[0]);
        return 2;
    }
    std::signal(SIGUSR2, OnRelease);
    DownloadConfig config;
    config.m_strPath = argv[1];
    CmdLineValues cmdline;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--fail") {
            g_failDownload = true;
        } else {
            cmdline.winId = std::atoi(argv[i]);
        }
    }
    platform::TakeInstanceLock("KRNLaunch.lock");
    krnlog::Facility& log = krnlog::Facility::Instance();
    log.Configure(kLogConfig);
    krnlog::g_mainLogger = log.FindLogger("Main");
    log.Start();
    if (!platform::InitWindowSystem()) {
        return 3;
    }
    {
        DownloadEngine& engine = DownloadEngine::GetInstance();
        LauncherDialog rules(config, cmdline, engine, StandInPackageWork);
        LoginBridge bridge(config, cmdline, engine);
        MainDlg dlg(rules, bridge);
        g_idle_add(PrintWindowId, &dlg);
        dlg.DoModal();
    }
    log.Stop();
    return 0;
}
