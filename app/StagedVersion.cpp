// Checking a staged version and planning its switch.
#include "app/StagedVersion.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "app/ReleaseConfig.h"
#include "util/InstallLayout.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxManifestBytes = 64ull << 20;

// The manifest the package carried, read from its staged place and removed;
// false (with the reason) when it does not read.
bool TakeManifest(const DownloadConfig& config, bool staged,
                  std::optional<InstalledRecord>& manifest, std::string& why) {
    if (!staged) return true;
    const fs::path place = GamePlace(config.m_strPath, kManifestName, kStagedSuffix);
    std::error_code error;
    const std::uintmax_t size = fs::file_size(place, error);
    std::string text;
    if (!error && size <= kMaxManifestBytes) {
        std::ifstream in(place, std::ios::binary);
        std::ostringstream body;
        body << in.rdbuf();
        text = body.str();
    }
    fs::remove(place, error);
    std::string reason;
    manifest = ParseRecord(text, reason);
    if (!manifest) why = "the package's list of files does not read: " + reason;
    return manifest.has_value();
}

RecordedFile FromWritten(const WrittenFile& file) {
    return {file.name, file.isLink, file.isLink ? 0 : file.size, file.isLink ? "" : file.sha256};
}

std::map<std::string, RecordedFile> ByName(const std::vector<RecordedFile>& files) {
    std::map<std::string, RecordedFile> map;
    for (const RecordedFile& f : files) map.emplace(f.name, f);
    return map;
}

}  // namespace

std::optional<SwitchPlan> PlanSwitch(const DownloadConfig& config,
                                     const std::vector<WrittenFile>& written,
                                     const std::optional<InstalledRecord>& installed, bool patch,
                                     std::string& why) {
    const auto refuse = [&why](std::string reason) {
        why = std::move(reason);
        return std::nullopt;
    };
    std::map<std::string, RecordedFile> staged;
    bool hasManifest = false;
    for (const WrittenFile& file : written) {
        if (file.name == kManifestName) {
            hasManifest = !file.isLink;
            continue;
        }
        staged.emplace(file.name, FromWritten(file));
    }
    std::optional<InstalledRecord> manifest;
    if (!TakeManifest(config, hasManifest, manifest, why)) return std::nullopt;
    if (patch) {
        if (!manifest || manifest->from.empty()) {
            return refuse("the patch carries no list of files");
        }
        if (!installed || manifest->from != installed->version) {
            return refuse("the patch applies to version " + manifest->from);
        }
    } else if (manifest && !manifest->from.empty()) {
        return refuse("the full package is a patch from version " + manifest->from);
    }
    if (manifest && manifest->version != *config.m_strVersion) {
        return refuse("the package installs version " + manifest->version);
    }
    SwitchPlan plan;
    plan.record.version = *config.m_strVersion;
    // Every staged file is the one the list promises.
    const std::map<std::string, RecordedFile> listed =
        manifest ? ByName(manifest->files) : std::map<std::string, RecordedFile>{};
    for (const auto& [name, file] : staged) {
        if (manifest && !IsKeptPath(config, name)) {
            const auto it = listed.find(name);
            if (it == listed.end()) return refuse(name + " is not in the list of files");
            if (!(it->second == file)) return refuse(name + " does not match its list");
        }
        std::error_code error;
        if (IsKeptPath(config, name) &&
            fs::exists(fs::symlink_status(GamePlace(config.m_strPath, name), error))) {
            plan.discards.push_back(name);  // the player's now
            continue;
        }
        plan.moves.push_back(name);
    }
    // The new version's files: the list's, or what the package brought.
    const std::map<std::string, RecordedFile> installedFiles =
        installed ? ByName(installed->files) : std::map<std::string, RecordedFile>{};
    const std::map<std::string, RecordedFile>& next = manifest ? listed : staged;
    for (const auto& [name, file] : next) {
        if (IsKeptPath(config, name)) continue;
        if (!staged.count(name)) {
            // Not carried: it must be installed as the list says.
            if (!patch) return refuse(name + " is missing from the package");
            const auto it = installedFiles.find(name);
            std::string damaged;
            if (it == installedFiles.end() || !(it->second == file) ||
                !RecordMatchesDisk(config, {"", "", {file}, std::nullopt}, damaged)) {
                return refuse(name + " is not installed as the patch expects");
            }
        }
        plan.record.files.push_back(file);
    }
    for (const auto& [name, file] : installedFiles) {
        if (!next.count(name) && !IsKeptPath(config, name)) plan.removes.push_back(name);
    }
    // qor.exe last: while the others move it is still the old game's.
    for (std::size_t i = 0; i + 1 < plan.moves.size(); ++i) {
        if (plan.moves[i] == kGameExecutable) {
            plan.moves.erase(plan.moves.begin() + static_cast<std::ptrdiff_t>(i));
            plan.moves.push_back(kGameExecutable);
            break;
        }
    }
    return plan;
}
