// The package sequence: download the game package, unpack it into the game
// directory, tell the player, and mark the package work as over.
#include "app/PackageWorker.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "app/Archive.h"
#include "app/DownloadConfig.h"
#include "app/GameState.h"
#include "app/GameSwitch.h"
#include "app/Install.h"
#include "app/StagedVersion.h"
#include "app/UpdateDecision.h"
#include "net/DownloadEngine.h"
#include "platform/RunningProgram.h"
#include "util/Log.h"

namespace {

constexpr wchar_t kInstalling[] = L"正在安装...";
constexpr wchar_t kFinished[] = L"下载完成";
constexpr wchar_t kErrorText[] = L"下载出错请重新打开";
constexpr wchar_t kErrorCaption[] = L"提示";
constexpr wchar_t kGameRunningText[] = L"游戏正在运行，请关闭游戏后再打开启动器更新";
constexpr char kGameExecutable[] = "qor.exe";
constexpr auto kPauseAfterExtraction = std::chrono::milliseconds(2000);
constexpr char kPatchSuffix[] = ".patch";

UnpackProgress g_unpackProgress;

// The package never replaces the launcher's own files nor the package being
// read, and the game counts as installed only once everything is in place.
void ProtectAndHoldBack(SevenZipExtractor& extractor, const DownloadConfig& config) {
    for (std::string& path : LauncherOwnedPaths()) extractor.Protect(std::move(path));
    extractor.Protect(config.m_strPackagePath);
    extractor.HoldBack(kGameExecutable);
}

// The file may have been replaced since start-up; only the launcher's own
// engine is ever loaded. When it cannot be made that engine, nothing is loaded
// at all.
void RefreshEngineOrThrow() {
    if (!RefreshEnginePayload()) {
        throw ArchiveError(
            "The archive engine is missing or not the launcher's own and cannot be written "
            "again: it is not loaded");
    }
}

void ReportArchiveError(const ArchiveError& e) {
    LOGI(e.what());
    // The message may carry an archive entry's name.
    std::cout << krnlog::EscapeControlBytes(e.what()) << std::endl;
}

void UnpackPackage(StatusText& status, WarningBox& box, const DownloadConfig& config,
                   DownloadEngine& transfers) {
    try {
        status.Replace(kInstalling);
        transfers.ReportEvent("decode_start");
        LOGI("7z decode start");
        RefreshEngineOrThrow();
        ArchiveEngineLibrary engine(kEngineLibraryPath);
        SevenZipExtractor extractor(engine);
        ProtectAndHoldBack(extractor, config);
        extractor.FollowProgress(&g_unpackProgress);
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
        ReportArchiveError(e);
        box.Show(kErrorCaption, kErrorText);
    }
}

// One package of a release: downloaded (continued when cut off), checked,
// unpacked beside the installed version and switched in.
struct ReleasePackage {
    std::string address;
    std::string file;
    PackageIntegrity integrity;
    bool patch = false;
};

enum class ReleaseResult { kDone, kFailed };

// Downloads `package` with the bracketing log lines and reports; false (the
// reason logged) when it did not arrive whole.
bool DownloadReleasePackage(const ReleasePackage& package, DownloadEngine& transfers) {
    // The bar follows this download until its unpack starts.
    g_unpackProgress.total = 0;
    g_unpackProgress.written = 0;
    transfers.ReportEvent("download_start");
    LOGI("download start");
    const DownloadOutcome outcome =
        transfers.DownloadPackage(package.address, package.file, package.integrity);
    if (outcome.resumed) LOGI("download continued a partial package");
    LOGI("download end");
    transfers.ReportEvent("download_end");
    if (outcome.mismatch) {
        LOGI("package check failed: expected " << outcome.expected << ", received "
                                               << outcome.received);
    }
    return outcome.Ok();
}

ReleaseResult InstallReleasePackage(StatusText& status, const DownloadConfig& config,
                                    const PackageDecision& decision, const ReleasePackage& package,
                                    DownloadEngine& transfers) {
    try {
        status.Replace(kInstalling);
        transfers.ReportEvent("decode_start");
        LOGI("7z decode start");
        RefreshEngineOrThrow();
        SwitchPlan plan;
        {
            ArchiveEngineLibrary engine(kEngineLibraryPath);
            SevenZipExtractor extractor(engine);
            for (std::string& path : LauncherOwnedPaths()) extractor.Protect(std::move(path));
            extractor.Protect(kReleaseFolder);
            extractor.Protect(config.m_strPackagePath);
            extractor.Protect(config.m_strPackagePath + kPatchSuffix);
            extractor.Stage(kStagedSuffix);
            extractor.FollowProgress(&g_unpackProgress);
            LOGI(" packageName:" << package.file << ", path:" << config.m_strPath);
            if (!MarkStaging())
                throw ArchiveError("Cannot mark the update in " + std::string(kReleaseFolder));
            const std::vector<WrittenFile> written =
                extractor.Extract(package.file, config.m_strPath);
            plan = PlanSwitch(config, written, decision.record, package.patch);
        }
        if (std::string failure = SwitchInStagedVersion(config.m_strPath, plan); !failure.empty()) {
            throw ArchiveError(failure + "; the installed version stays");
        }
        FinishStaging(config.m_strPath, plan);
        LOGI("update: version " << krnlog::EscapeControlBytes(plan.record.version) << " in place, "
                                << plan.moves.size() << " files put in place, "
                                << plan.removes.size() << " files removed");
        transfers.ReportEvent("decode_end");
        LOGI("7z decode end");
        std::this_thread::sleep_for(kPauseAfterExtraction);
        status.Replace(kFinished);
        LOGI("7z decode end2");
        return ReleaseResult::kDone;
    } catch (const StagedVersionError& e) {
        DiscardStaging(config.m_strPath);
        LOGI((package.patch ? "patch check failed: " : "package check failed: ")
             << krnlog::EscapeControlBytes(e.what()));
    } catch (const ArchiveError& e) {
        DiscardStaging(config.m_strPath);
        ReportArchiveError(e);
    }
    return ReleaseResult::kFailed;
}

void RunReleaseSequence(StatusText& status, WarningBox& box, const DownloadConfig& config,
                        DownloadEngine& transfers) {
    const PackageDecision decision = DecidePackageWork(config);
    LOGI("update: installed version "
         << (decision.record ? krnlog::EscapeControlBytes(decision.record->version)
                             : std::string(decision.gameInstalled ? "unknown" : "none"))
         << ", target version " << *config.m_strVersion << ", " << decision.what);
    if (!decision.run) {
        status.Replace(kFinished);
        return;
    }
    if (decision.gameInstalled &&
        platform::ProgramFileRunning(config.m_strPath + "/" + kGameExecutable)) {
        LOGI("update not started: the game is running");
        box.Show(kErrorCaption, kGameRunningText);
        status.Replace(kFinished);
        return;
    }
    if (decision.patch) {
        const ReleasePackage patch{decision.patch->gamePath,
                                   config.m_strPackagePath + kPatchSuffix,
                                   {decision.patch->size, decision.patch->sha256},
                                   true};
        const bool applied = DownloadReleasePackage(patch, transfers) &&
                             InstallReleasePackage(status, config, decision, patch, transfers) ==
                                 ReleaseResult::kDone;
        // A patch serves one installed version only: once applied or given
        // up it is of no further use.
        std::remove(patch.file.c_str());
        if (applied) return;
        LOGI("update: the patch did not apply, full package");
    }
    const ReleasePackage full{config.m_strGamePath,
                              config.m_strPackagePath,
                              {config.m_nPackageSize, config.m_strPackageSha256},
                              false};
    if (!DownloadReleasePackage(full, transfers) ||
        InstallReleasePackage(status, config, decision, full, transfers) != ReleaseResult::kDone) {
        box.Show(kErrorCaption, kErrorText);
    }
}

}  // namespace

const UnpackProgress& PackageUnpackProgress() { return g_unpackProgress; }

int RunPackageSequence(StatusText& status, WarningBox& box, const DownloadConfig& config,
                       DownloadEngine& transfers) {
    if (config.m_strVersion) {
        RunReleaseSequence(status, box, config, transfers);
        g_bGameReady = true;
        return 1;
    }
    transfers.ReportEvent("download_start");
    LOGI("download start");
    const DownloadOutcome outcome =
        transfers.DownloadPackage(config.m_strGamePath, config.m_strPackagePath,
                                  {config.m_nPackageSize, config.m_strPackageSha256});
    if (outcome.resumed) LOGI("download continued a partial package");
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
