// The package download's retries: which failures are tried again, how long to
// wait before each try, and what the log and the status text say meanwhile.
#include "app/DownloadRetry.h"

#include <chrono>
#include <thread>

#include "app/DialogLayout.h"
#include "app/MainWindow.h"
#include "log/Log.h"
#include "net/TransferError.h"
#include "util/Settings.h"
#include "util/Text.h"

namespace {

// As short as "正在安装...": the status plate holds no more than that.
constexpr wchar_t kRetrying[] = L"正在重试...";

}  // namespace

RetryPlan RetryPlanFromSettings() {
    RetryPlan plan;
    plan.firstPauseMs = settings::RetryPauseMs();
    plan.stallMs = settings::StallMs();
    return plan;
}

std::string TryFailure(const DownloadOutcome& outcome, long stallMs) {
    if (outcome.code == DownloadEngine::kStalled) {
        return "package server sent nothing for " + SecondsText(stallMs);
    }
    if (outcome.code == DownloadEngine::kFetchConnectTimedOut) {
        return "no connection to the package server within " + SecondsText(stallMs);
    }
    return TransferErrorText(outcome.code) + " (" + std::to_string(outcome.code) + ")";
}

DownloadOutcome DownloadWithRetries(DownloadEngine& engine, const std::string& address,
                                    const std::string& file, const PackageIntegrity& integrity,
                                    StatusText& status, const RetryPlan& plan) {
    long pauseMs = plan.firstPauseMs;
    for (int retry = 1;; ++retry) {
        DownloadOutcome outcome = engine.DownloadPackage(address, file, integrity, plan.stallMs);
        if (outcome.resumed) LOGI("download continued a partial package");
        if (outcome.mismatch || !TransientTransferFailure(outcome.code) || retry > plan.retries) {
            return outcome;
        }
        LOGI("download retry " << retry << " of " << plan.retries << " in " << SecondsText(pauseMs)
                               << ": " << TryFailure(outcome, plan.stallMs));
        status.Replace(kRetrying);
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        status.Replace(dialog_layout::kDownloadingText);
        pauseMs *= 2;
    }
}
