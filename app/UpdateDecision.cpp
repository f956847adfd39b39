// The decision at start.
#include "app/UpdateDecision.h"

#include "app/GameState.h"
#include "app/GameSwitch.h"
#include "app/ReleaseConfig.h"
#include "log/Log.h"
#include "util/InstallLayout.h"

PackageDecision DecidePackageWork(const DownloadConfig& config) {
    PackageDecision decision;
    if (!config.m_strVersion) {
        decision.run = !GameExecutableInPlace(config.m_strPath);
        return decision;
    }
    if (std::string recovered = RecoverInterruptedUpdate(config.m_strPath); !recovered.empty()) {
        LOGI("update recovery: " << krnlog::EscapeControlBytes(recovered));
    }
    const std::string& target = *config.m_strVersion;
    std::string why;
    decision.record = ReadInstalledRecord(why);
    decision.gameInstalled = GameExecutableInPlace(config.m_strPath);
    if (!decision.record) {
        if (!why.empty()) LOGI("installed record not used: " << why);
        decision.run = true;
        decision.what = "full package";
    } else if (decision.record->version != target) {
        decision.run = true;
        for (const PackagePatch& patch : config.m_vPatches) {
            if (patch.from == decision.record->version) decision.patch = patch;
        }
        decision.what = decision.patch ? "patch" : "full package";
    } else if (std::string damaged; !RecordMatchesDisk(config, *decision.record, damaged)) {
        decision.run = true;
        decision.what = "repair from the full package: " + damaged + " missing or changed";
    } else {
        decision.what = "up to date";
    }
    // An install without the game's executable is never up to date.
    if (!decision.run && !decision.gameInstalled) {
        decision.run = true;
        decision.what =
            std::string("repair from the full package: ") + kGameExecutable + " missing";
    }
    return decision;
}
