// The main dialog's rules: start the package work or show it done, refuse the
// close while the work runs, stay on top until the page has loaded.
#include "app/LauncherDialog.h"

#include <thread>
#include <utility>

#include "app/DialogLayout.h"
#include "app/GameState.h"
#include "app/HostMessages.h"
#include "app/MainWindow.h"
#include "app/PackageWorker.h"
#include "app/ProgressFeed.h"
#include "app/SingleInstance.h"
#include "app/UpdateDecision.h"
#include "net/DownloadEngine.h"

namespace {

constexpr wchar_t kCaption[] = L"提示";
constexpr wchar_t kStillDownloading[] = L"游戏正在下载，请稍后关闭";

}  // namespace

LauncherDialog::LauncherDialog(const DownloadConfig& config, const CmdLineValues& cmdline,
                               DownloadEngine& engine, PackageWork work)
    : config_(config), cmdline_(cmdline), engine_(engine), work_(std::move(work)) {
    if (!work_) {
        work_ = [config = config_, &engine](MainWindow& window) {
            RunPackageSequence(window, window, config, engine);
        };
    }
}

bool LauncherDialog::PackageWorkNeeded() const { return DecidePackageWork(config_).run; }

void LauncherDialog::OnInitDialog(const std::shared_ptr<MainWindow>& window) {
    window_ = window;
    // From here on a later start raises this window.
    PublishLauncherWindow(window_->NativeHandle());
    window_->SetTopmost(!page_loaded_);
    if (page_loaded_) window_->BringForward();
    StartOrFinish();
}

void LauncherDialog::StartOrFinish() {
    if (PackageWorkNeeded()) {
        // Never joined: both threads end on their own or with the process,
        // and each keeps the window's thread-facing part alive.
        std::thread([window = window_, work = work_] { work(*window); }).detach();
        std::thread([window = window_, &engine = engine_] {
            ProgressThreadProc(*window, engine);
        }).detach();
        window_->Replace(dialog_layout::kDownloadingText);
        window_->SetProgressPos(0);
    } else {
        window_->Replace(dialog_layout::kDownloadDoneText);
        ShowProgressFull(*window_);
        g_bGameReady = true;
    }
}

void LauncherDialog::OnClosePressed() {
    if (!g_bGameReady) {
        window_->Show(kCaption, kStillDownloading);
        return;
    }
    window_->Destroy();
    SendCloseNotification(*window_, cmdline_.winId);
}

void LauncherDialog::OnWindowClosing() {
    // Before the window goes, never after: a copy started once it is gone
    // must not find it named, or it would take this shutdown for a window
    // it cannot reach and give up.
    PublishLauncherWindow(0);
}

void LauncherDialog::OnPageLoaded() {
    page_loaded_ = true;
    if (!window_) return;
    window_->SetTopmost(false);
    window_->BringForward();
}

long LauncherDialog::OnCopyData(const platform::CopyDataMessage& message) {
    return OnWnNotifygame(message);
}
