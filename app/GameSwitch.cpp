// The switch from a staged game version to the installed one, its undo and
// its clean-up.
#include "app/GameSwitch.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "util/InstallLayout.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxSwitchBytes = 128ull << 20;

// Whether the file name `name` ends in the (ASCII) `suffix`.
bool EndsWith(const std::u8string& name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
                      [](char a, char8_t b) { return static_cast<char8_t>(a) == b; });
}

std::wstring Wide(const char* path) { return platform::Utf8ToWide(path).value_or(L""); }

bool WriteText(const char* path, const std::string& text) {
    return platform::CreateDirectoryTree(Wide(kReleaseFolder)) &&
           platform::ReplaceWholeFile(
               Wide(path), {reinterpret_cast<const unsigned char*>(text.data()), text.size()},
               false);
}

bool Present(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Renames `from` to `to`, removing what is at `to` first (a file or link).
bool MoveOver(const fs::path& from, const fs::path& to) {
    std::error_code error;
    if (Present(to)) fs::remove(to, error);
    if (error) return false;
    fs::rename(from, to, error);
    return !error;
}

fs::path At(const std::string& gameDir, const std::string& name, const char* suffix = "") {
    return GamePlace(gameDir, name, suffix);
}

void Remove(const char* path) {
    std::error_code error;
    fs::remove(path, error);
}

// Puts every file of `plan` back as it was before the switch began.
void Undo(const std::string& gameDir, const SwitchPlan& plan) {
    std::error_code error;
    for (auto it = plan.moves.rbegin(); it != plan.moves.rend(); ++it) {
        const fs::path place = At(gameDir, *it);
        const fs::path old = At(gameDir, *it, kReplacedSuffix);
        const fs::path staged = At(gameDir, *it, kStagedSuffix);
        if (Present(old)) {
            MoveOver(old, place);
        } else if (!Present(staged)) {
            // Put in place and new with this version: it goes again.
            fs::remove(place, error);
        }
        fs::remove(staged, error);
    }
    for (const std::string& name : plan.removes) {
        const fs::path old = At(gameDir, name, kReplacedSuffix);
        if (Present(old)) MoveOver(old, At(gameDir, name));
    }
}

// Removes the folders that removing `name` left empty, up to the game
// directory.
void RemoveEmptyParents(const std::string& gameDir, const std::string& name) {
    std::error_code error;
    const fs::path top = fs::path(gameDir);
    for (fs::path dir = At(gameDir, name).parent_path(); dir != top && dir.has_relative_path();
         dir = dir.parent_path()) {
        if (!fs::is_empty(dir, error) || error || !fs::remove(dir, error)) break;
    }
}

void FinishSwitch(const std::string& gameDir, const SwitchPlan& plan) {
    std::error_code error;
    for (const std::string& name : plan.moves)
        fs::remove(At(gameDir, name, kReplacedSuffix), error);
    for (const std::string& name : plan.removes) {
        fs::remove(At(gameDir, name, kReplacedSuffix), error);
        RemoveEmptyParents(gameDir, name);
    }
}

std::string PlanText(const SwitchPlan& plan) {
    return nlohmann::json({{"moves", plan.moves},
                           {"removes", plan.removes},
                           {"record", RecordText(plan.record)}})
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool ReadPlan(SwitchPlan& plan, std::string& recordText) {
    const std::optional<std::string> text =
        platform::ReadRegularFile(Wide(kSwitchPath), kMaxSwitchBytes);
    if (!text) return false;
    try {
        const nlohmann::json doc = nlohmann::json::parse(*text);
        plan.moves = doc.at("moves").get<std::vector<std::string>>();
        plan.removes = doc.at("removes").get<std::vector<std::string>>();
        recordText = doc.at("record").get<std::string>();
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    std::string why;
    std::optional<InstalledRecord> record = ParseRecord(recordText, why);
    if (!record) return false;
    // Only names the record could hold: nothing outside the game directory.
    for (const auto* names : {&plan.moves, &plan.removes}) {
        for (const std::string& name : *names) {
            if (!IsGameName(name)) return false;
        }
    }
    plan.record = std::move(*record);
    return true;
}

// Clears the names files are moved aside to, so that after a cut every one
// found there is the switch's own. False with the name when one cannot go.
bool ClearAsideNames(const std::string& gameDir, const SwitchPlan& plan, std::string& blocked) {
    std::error_code error;
    for (const auto* names : {&plan.moves, &plan.removes}) {
        for (const std::string& name : *names) {
            const fs::path aside = At(gameDir, name, kReplacedSuffix);
            if (Present(aside) &&
                (fs::is_directory(fs::symlink_status(aside, error)) || !fs::remove(aside, error))) {
                blocked = name + kReplacedSuffix;
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool MarkStaging() { return WriteText(kStagingMark, "staging\n"); }

std::string SwitchInStagedVersion(const std::string& gameDir, const SwitchPlan& plan) {
    if (std::string blocked; !ClearAsideNames(gameDir, plan, blocked)) {
        return "Something that is not the launcher's is in the way at " + blocked;
    }
    if (!WriteText(kSwitchPath, PlanText(plan))) return "Cannot write " + std::string(kSwitchPath);
    std::string failure;
    for (const std::string& name : plan.moves) {
        const fs::path place = At(gameDir, name);
        if (Present(place) && !MoveOver(place, At(gameDir, name, kReplacedSuffix))) {
            failure = "Cannot move the installed " + name + " aside";
            break;
        }
        if (!MoveOver(At(gameDir, name, kStagedSuffix), place)) {
            failure = "Cannot put " + name + " in place";
            break;
        }
    }
    for (std::size_t i = 0; failure.empty() && i < plan.removes.size(); ++i) {
        const fs::path place = At(gameDir, plan.removes[i]);
        if (Present(place) && !MoveOver(place, At(gameDir, plan.removes[i], kReplacedSuffix))) {
            failure = "Cannot remove " + plan.removes[i];
        }
    }
    // The record is the one step that makes the new version the installed one.
    if (failure.empty() && !WriteInstalledRecord(plan.record)) {
        failure = "Cannot write " + std::string(kRecordPath);
    }
    if (!failure.empty()) {
        Undo(gameDir, plan);
        Remove(kSwitchPath);
        return failure;
    }
    Remove(kSwitchPath);
    FinishSwitch(gameDir, plan);
    return {};
}

void DiscardStaging(const std::string& gameDir) {
    std::error_code error;
    std::vector<fs::path> leftovers;
    for (fs::recursive_directory_iterator it(gameDir, error), end; !error && it != end;
         it.increment(error)) {
        const std::u8string name = it->path().filename().u8string();
        const bool ours = EndsWith(name, kStagedSuffix) || EndsWith(name, kReplacedSuffix);
        if (ours && !it->is_directory(error)) leftovers.push_back(it->path());
    }
    for (const fs::path& path : leftovers) fs::remove(path, error);
    Remove(kStagingMark);
}

void FinishStaging(const std::string& gameDir, const SwitchPlan& plan) {
    std::error_code error;
    for (const std::string& name : plan.discards)
        fs::remove(At(gameDir, name, kStagedSuffix), error);
    Remove(kStagingMark);
}

std::string RecoverInterruptedUpdate(const std::string& gameDir) {
    std::string done;
    if (platform::PathExists(Wide(kSwitchPath))) {
        SwitchPlan plan;
        std::string recordText;
        std::string why;
        const std::optional<std::string> current =
            platform::ReadRegularFile(Wide(kRecordPath), kMaxSwitchBytes);
        if (!ReadPlan(plan, recordText)) {
            done = "an unreadable switch plan was dropped";
        } else if (current && *current == recordText) {
            FinishSwitch(gameDir, plan);
            done = "the cut-off switch to " + plan.record.version + " was finished";
        } else {
            Undo(gameDir, plan);
            done = "the cut-off switch to " + plan.record.version + " was undone";
        }
        Remove(kSwitchPath);
    }
    if (platform::PathExists(Wide(kStagingMark))) {
        DiscardStaging(gameDir);
        if (done.empty()) done = "the staged files of a cut-off update were removed";
    }
    return done;
}
