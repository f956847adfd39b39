// The installed record: the game version the launcher put in place and every
// file and link of it with its size and SHA-256. A package made by
// krn-publish carries the same list of the version it installs (its
// manifest), a patch also the version it applies to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct RecordedFile {
    std::string name;  // relative to the game directory, UTF-8, '/' between steps
    bool isLink = false;
    std::uint64_t size = 0;  // files only
    std::string sha256;      // files only: 64 lower-case hex digits
    bool operator==(const RecordedFile&) const = default;
};

// The full package the recorded version was installed from, as the launcher
// left it in its folder: a later update removes it rather than take it for a
// partial download of its own package.
struct RecordedPackage {
    std::string name;  // a plain file name in the launcher's folder
    std::uint64_t size = 0;
    std::string sha256;
    bool operator==(const RecordedPackage&) const = default;
};

struct InstalledRecord {
    std::string version;
    std::string from;  // a patch's manifest: the version it applies to
    std::vector<RecordedFile> files;
    std::optional<RecordedPackage> package;  // records only; none after a patch
};

struct DownloadConfig;

// Whether the recorded files are on disk below the configuration's game
// directory with their sizes (keep paths aside); the first one that is not
// goes to `damaged`, with the count of the others.
bool RecordMatchesDisk(const DownloadConfig& config, const InstalledRecord& record,
                       std::string& damaged);

// Whether `name` can be a recorded name: relative, '/' between non-empty
// steps, no "." or ".." step, no control character, '\' or ':'.
bool IsGameName(const std::string& name);

// The place of the recorded `name` (plus `suffix`) below `gameDir` (the
// configuration's bytes).
std::filesystem::path GamePlace(const std::string& gameDir, const std::string& name,
                                const char* suffix = "");

// The record as JSON text: {"version": ..., ["from": ...,] "files": [{"name":
// ..., "size": ..., "sha256": ...} or {"name": ..., "link": true}][,
// "package": {"name": ..., "size": ..., "sha256": ...}]}.
std::string RecordText(const InstalledRecord& record);
// Reads such a text (at most one entry per name, names relative without a
// ".." or "." step); nothing when it does not read, with the reason in `why`.
std::optional<InstalledRecord> ParseRecord(const std::string& text, std::string& why);

// The record in the install directory; nothing when there is none or it
// does not read (then `why` says so, empty when there is no file at all).
std::optional<InstalledRecord> ReadInstalledRecord(std::string& why);
// Writes the record whole (a reader sees the old or the new one).
bool WriteInstalledRecord(const InstalledRecord& record);
