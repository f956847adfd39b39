// The members of the download configuration that describe a release: the
// game version it installs, the patches from earlier versions and the paths
// that belong to the player once installed; how they are read and checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// A package that turns the installed version `from` into the configuration's
// version; its size and SHA-256 are always given.
struct PackagePatch {
    std::string from;
    std::string gamePath;
    std::uint64_t size = 0;
    std::string sha256;
};

// The release (all optional; without a version the game is installed once
// and never updated): the version the configuration installs, the patches
// from earlier versions, and the game-relative paths that belong to the
// player once installed (a folder ends in "/"). The download configuration
// (app/DownloadConfig.h) carries them.
struct ReleaseMembers {
    std::optional<std::string> m_strVersion;
    std::vector<PackagePatch> m_vPatches;
    std::vector<std::string> m_vKeep;
};

// Reads "version", "patches" and "keep" from `doc` into `release`; all three
// are optional. Returns the reason (text after "cfg check err:") when one is
// present but bad.
std::string ReadReleaseMembers(const nlohmann::json& doc, ReleaseMembers& release);

// Why `text` cannot be a version (the reason names it `what`), or empty:
// 1 to 128 bytes without control characters.
std::string VersionTextProblem(const std::string& what, const std::string& text);

// Whether the game-relative name `name` ('/' between steps) is a keep path
// of `release` or lies below one.
bool IsKeptPath(const ReleaseMembers& release, const std::string& name);
