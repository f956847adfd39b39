// The package sequence: download the game package, unpack it into the game
// directory, tell the player, and mark the package work as over.
#include "app/PackageWorker.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "app/Archive.h"
#include "app/DownloadConfig.h"
#include "app/DownloadRetry.h"
#include "app/GameState.h"
#include "app/Install.h"
#include "net/DownloadEngine.h"
#include "util/Log.h"

namespace {

constexpr wchar_t kInstalling[] = L"正在安装...";
constexpr wchar_t kFinished[] = L"下载完成";
constexpr wchar_t kErrorText[] = L"下载出错请重新打开";
constexpr wchar_t kErrorCaption[] = L"提示";
constexpr char kGameExecutable[] = "qor.exe";
constexpr auto kPauseAfterExtraction = std::chrono::milliseconds(2000);

// The package never replaces the launcher's own files nor the package being
// read, and the game counts as installed only once everything is in place.
void ProtectAndHoldBack(SevenZipExtractor& extractor, const DownloadConfig& config) {
    for (std::string& path : LauncherOwnedPaths()) extractor.Protect(std::move(path));
    extractor.Protect(config.m_strPackagePath);
    extractor.HoldBack(kGameExecutable);
}

void UnpackPackage(StatusText& status, WarningBox& box, const DownloadConfig& config,
                   DownloadEngine& transfers) {
    try {
        status.Replace(kInstalling);
        transfers.ReportEvent("decode_start");
        LOGI("7z decode start");
        // The file may have been replaced since start-up; only the launcher's
        // own engine is ever loaded. When it cannot be made that engine,
        // nothing is loaded at all.
        if (!RefreshEnginePayload()) {
            throw ArchiveError(
                "The archive engine is missing or not the launcher's own and cannot be written "
                "again: it is not loaded");
        }
        ArchiveEngineLibrary engine(kEngineLibraryPath);
        SevenZipExtractor extractor(engine);
        ProtectAndHoldBack(extractor, config);
        LOGI(" packageName:" << config.m_strPackagePath << ", path:" << config.m_strPath);
        // The configuration's bytes, as the download used them: under a
        // locale whose code set cannot read them they still name the same
        // files.
        extractor.Extract(config.m_strPackagePath, config.m_strPath);
        transfers.ReportEvent("decode_end");
        LOGI("7z decode end");
        std::this_thread::sleep_for(kPauseAfterExtraction);
        status.Replace(kFinished);
        LOGI("7z decode end2");
    } catch (const ArchiveError& e) {
        // The extractor and the engine are released before this point.
        LOGI(e.what());
        // The message may carry an archive entry's name.
        std::cout << krnlog::EscapeControlBytes(e.what()) << std::endl;
        box.Show(kErrorCaption, kErrorText);
    }
}

}  // namespace

int RunPackageSequence(StatusText& status, WarningBox& box, const DownloadConfig& config,
                       DownloadEngine& transfers) {
    transfers.ReportEvent("download_start");
    LOGI("download start");
    const DownloadOutcome outcome =
        DownloadWithRetries(transfers, config, status, RetryPlanFromSettings());
    LOGI("download end");
    transfers.ReportEvent("download_end");
    if (outcome.mismatch) {
        // The file is gone already; nothing of it is unpacked.
        LOGI("package check failed: expected " << outcome.expected << ", received "
                                               << outcome.received);
        box.Show(kErrorCaption, kErrorText);
    } else if (outcome.code == 0) {
        UnpackPackage(status, box, config, transfers);
    } else {
        // Without a word the window would keep saying "downloading" for good.
        box.Show(kErrorCaption, kErrorText);
    }
    g_bGameReady = true;
    return 1;
}
