// The package sequence: download the game package, unpack it into the game
// directory, tell the player, and mark the package work as over.
#include "app/PackageWorker.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "app/Archive.h"
#include "app/DialogLayout.h"
#include "app/DownloadConfig.h"
#include "app/DownloadRetry.h"
#include "app/GameState.h"
#include "app/GameSwitch.h"
#include "app/Install.h"
#include "app/PackageOnDisk.h"
#include "app/PackageRoom.h"
#include "app/StagedVersion.h"
#include "app/UpdateDecision.h"
#include "log/Log.h"
#include "net/DownloadEngine.h"
#include "platform/Files.h"
#include "platform/RunningProgram.h"
#include "util/InstallLayout.h"

namespace {

constexpr wchar_t kErrorText[] = L"下载出错请重新打开";
constexpr wchar_t kErrorCaption[] = L"提示";
constexpr wchar_t kGameRunningText[] = L"游戏正在运行，请关闭游戏后再打开启动器更新";
constexpr auto kPauseAfterExtraction = std::chrono::milliseconds(2000);
constexpr char kPatchSuffix[] = ".patch";

// "1 file", "2 files".
std::string Files(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

UnpackProgress g_unpackProgress;
std::atomic<bool> g_saidDone{false};

// The window says the work is done, and the bar shows it full (the progress
// feed fills it once the work is over).
void SayDone(StatusText& status) {
    status.Replace(dialog_layout::kDownloadDoneText);
    g_saidDone = true;
}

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

// Logs and prints the error; gives the player's words for it: how much room
// is missing when that is why, else the download error.
std::wstring ReportArchiveError(const ArchiveError& e) {
    LOGI(e.what());
    // The message may carry an archive entry's name.
    std::cout << krnlog::EscapeControlBytes(e.what()) << std::endl;
    const std::optional<std::uint64_t> missing = UnpackRoomMissing(e.what());
    return missing ? NoRoomText(*missing) : std::wstring(kErrorText);
}

// How the package file came to be on disk for the unpack.
struct PackageFetch {
    DownloadOutcome outcome;
    std::optional<std::uint64_t> missingRoom;  // refused before a byte: this much is missing
    bool Ok() const { return !missingRoom && outcome.Ok(); }
};

// The package `file` inside the download's bracket: kept when it is already
// complete and checked, refused without writing a byte when the disk lacks
// room for it, else downloaded with retries.
PackageFetch FetchPackageFile(StatusText& status, const std::string& address,
                              const std::string& file, const PackageIntegrity& integrity,
                              DownloadEngine& transfers) {
    PackageFetch fetch;
    // A package file that is whole and checked (an earlier run downloaded it,
    // then was stopped or could not unpack it) is unpacked as it is.
    if (FileIsPackage(file, integrity)) {
        LOGI("download skipped: " << file << " is complete and checked");
    } else if ((fetch.missingRoom = PackageRoomMissing(file, integrity.size))) {
        // A download that fills the disk helps nobody.
        LOGI("download refused: the package needs " << *fetch.missingRoom << " bytes more than "
                                                    << kPayloadFolder << " has free");
    } else {
        fetch.outcome = DownloadWithRetries(transfers, address, file, integrity, status,
                                            RetryPlanFromSettings());
    }
    return fetch;
}

std::wstring FetchFailureText(const PackageFetch& fetch) {
    return fetch.missingRoom ? NoRoomText(*fetch.missingRoom) : std::wstring(kErrorText);
}

void UnpackPackage(StatusText& status, WarningBox& box, const DownloadConfig& config,
                   DownloadEngine& transfers) {
    try {
        status.Replace(dialog_layout::kInstallingText);
        transfers.ReportEvent("decode_start");
        LOGI("7z decode start");
        RefreshEngineOrThrow();
        ArchiveEngineLibrary engine(kEnginePathWide);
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
        SayDone(status);
        LOGI("7z decode end2");
    } catch (const ArchiveError& e) {
        // The extractor and the engine are released before this point.
        box.Show(kErrorCaption, ReportArchiveError(e));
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
// reason logged, the player's words in `failure`) when it did not arrive whole.
bool DownloadReleasePackage(StatusText& status, const ReleasePackage& package,
                            DownloadEngine& transfers, std::wstring& failure) {
    // The bar follows this download until its unpack starts.
    g_unpackProgress.total = 0;
    g_unpackProgress.written = 0;
    transfers.ReportEvent("download_start");
    LOGI("download start");
    const PackageFetch fetch =
        FetchPackageFile(status, package.address, package.file, package.integrity, transfers);
    LOGI("download end");
    transfers.ReportEvent("download_end");
    if (fetch.outcome.mismatch) {
        LOGI("package check failed: expected " << fetch.outcome.expected << ", received "
                                               << fetch.outcome.received);
    }
    failure = FetchFailureText(fetch);
    return fetch.Ok();
}

ReleaseResult InstallReleasePackage(StatusText& status, const DownloadConfig& config,
                                    const PackageDecision& decision, const ReleasePackage& package,
                                    DownloadEngine& transfers, std::wstring& boxText) {
    try {
        status.Replace(dialog_layout::kInstallingText);
        transfers.ReportEvent("decode_start");
        LOGI("7z decode start");
        RefreshEngineOrThrow();
        std::optional<SwitchPlan> plan;
        std::string mismatch;
        {
            ArchiveEngineLibrary engine(kEnginePathWide);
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
            plan = PlanSwitch(config, written, decision.record, package.patch, mismatch);
        }
        // The full package stays on disk beside its version; a patch goes.
        if (plan && !package.patch) plan->record.package = RecordedPackageOf(config);
        if (!plan) {
            DiscardStaging(config.m_strPath);
            LOGI((package.patch ? "patch check failed: " : "package check failed: ")
                 << krnlog::EscapeControlBytes(mismatch));
            return ReleaseResult::kFailed;
        }
        if (std::string failure = SwitchInStagedVersion(config.m_strPath, *plan);
            !failure.empty()) {
            throw ArchiveError(failure + "; the installed version stays");
        }
        FinishStaging(config.m_strPath, *plan);
        LOGI("update: version " << krnlog::EscapeControlBytes(plan->record.version) << " in place, "
                                << Files(plan->moves.size()) << " put in place, "
                                << Files(plan->removes.size()) << " removed");
        transfers.ReportEvent("decode_end");
        LOGI("7z decode end");
        std::this_thread::sleep_for(kPauseAfterExtraction);
        SayDone(status);
        LOGI("7z decode end2");
        return ReleaseResult::kDone;
    } catch (const ArchiveError& e) {
        DiscardStaging(config.m_strPath);
        boxText = ReportArchiveError(e);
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
        SayDone(status);
        return;
    }
    if (decision.gameInstalled &&
        platform::ProgramFileRunning(GameExecutablePath(config.m_strPath))) {
        LOGI("update not started: the game is running");
        // The installed version stays whole: while the box is up it may start,
        // and the window says nothing of a download.
        SayDone(status);
        g_bGameReady = true;
        box.Show(kErrorCaption, kGameRunningText);
        return;
    }
    if (const std::string removed = RemoveEarlierPackage(config, decision.record);
        !removed.empty()) {
        LOGI("update: removed " << krnlog::EscapeControlBytes(removed)
                                << ", the package of version "
                                << krnlog::EscapeControlBytes(decision.record->version));
    }
    if (decision.patch) {
        const ReleasePackage patch{decision.patch->gamePath,
                                   config.m_strPackagePath + kPatchSuffix,
                                   {decision.patch->size, decision.patch->sha256},
                                   true};
        std::wstring ignored;
        const bool applied = DownloadReleasePackage(status, patch, transfers, ignored) &&
                             InstallReleasePackage(status, config, decision, patch, transfers,
                                                   ignored) == ReleaseResult::kDone;
        // A patch serves one installed version only: once applied or given
        // up it is of no further use.
        platform::RemoveFile(patch.file);
        if (applied) {
            // The full package on disk is of an earlier version now (or part
            // of one; a record from an older launcher does not name it): a
            // later download would take it for a partial copy of its own
            // package, and a repair needs the current one.
            platform::RemoveFile(config.m_strPackagePath);
            return;
        }
        LOGI("update: the patch did not apply, full package");
    }
    const ReleasePackage full{config.m_strGamePath,
                              config.m_strPackagePath,
                              {config.m_nPackageSize, config.m_strPackageSha256},
                              false};
    std::wstring failure = kErrorText;
    if (!DownloadReleasePackage(status, full, transfers, failure) ||
        InstallReleasePackage(status, config, decision, full, transfers, failure) !=
            ReleaseResult::kDone) {
        box.Show(kErrorCaption, failure);
    }
}

}  // namespace

const UnpackProgress& PackageUnpackProgress() { return g_unpackProgress; }
bool PackageWorkSaidDone() { return g_saidDone.load(); }

int RunPackageSequence(StatusText& status, WarningBox& box, const DownloadConfig& config,
                       DownloadEngine& transfers) {
    g_saidDone = false;
    g_unpackProgress.total = 0;
    g_unpackProgress.written = 0;
    if (config.m_strVersion) {
        RunReleaseSequence(status, box, config, transfers);
        g_bGameReady = true;
        return 1;
    }
    transfers.ReportEvent("download_start");
    LOGI("download start");
    const PackageFetch fetch =
        FetchPackageFile(status, config.m_strGamePath, config.m_strPackagePath,
                         {config.m_nPackageSize, config.m_strPackageSha256}, transfers);
    const DownloadOutcome& outcome = fetch.outcome;
    LOGI("download end");
    transfers.ReportEvent("download_end");
    if (fetch.missingRoom) {
        box.Show(kErrorCaption, FetchFailureText(fetch));
    } else if (outcome.mismatch) {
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
