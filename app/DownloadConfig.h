// Reading the download configuration document into the three values the
// launcher keeps, and the texts that explain a failed start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ReleaseConfig.h"

class DownloadEngine;
struct FetchLimits;

// Where the game package is and where the game lives, from the download
// configuration document, with the release it installs (ReleaseMembers).
struct DownloadConfig : ReleaseMembers {
    std::string m_strPath;         // game directory
    std::string m_strGamePath;     // package address
    std::string m_strPackagePath;  // PackagePathFor(package file name)
    // The package check the publisher may give: its length in bytes and its
    // SHA-256 as 64 lower-case hex digits (empty when not given).
    std::optional<std::uint64_t> m_nPackageSize;
    std::string m_strPackageSha256;
};

struct ParsedDownloadConfig {
    std::optional<DownloadConfig> config;
    std::string error;  // set when config is empty; follows "cfg check err:"
    // The document could not be had at all (as opposed to read wrongly).
    bool unreachable = false;
};

// Strict JSON (no comments, nothing after the value), a top-level object with
// the string members "path" (a game directory inside the install directory),
// "gamePath" and "packageName" (a plain file name that is none of the
// launcher's own files in ./qor/), and the optional package check "size"
// (bytes) and "sha256" (64 hex digits), and the release members (see
// app/ReleaseConfig.h).
ParsedDownloadConfig ParseDownloadConfig(const std::string& body);

// Why a package stored as `name` in the launcher's folder, beside the game
// directory `gameDir`, would not be the package alone ("is not a plain file
// name", "names the launcher's own ..."); empty when it may be stored there.
std::string PackageNameProblem(const std::string& name, const std::string& gameDir);

// The bounds of the configuration fetch: at most ConfigTimeLimitMs in all,
// within it 10 s to connect (at most half the whole) and 10 s of silence (or
// StallMs when shorter): the player sees no window yet.
FetchLimits ConfigFetchLimits();

// The text after "cfg check err:" for a failed fetch with this result code
// under `limits`; `overTime`: the fetch ran for the whole of limits.totalMs.
std::string ConfigFetchErrorText(int code, const FetchLimits& limits, bool overTime);

// Fetches the configuration document through `engine`, reads it and logs its
// values, or logs one "cfg check err:" line that says why it cannot and gives
// no configuration; the start then cannot go on.
ParsedDownloadConfig FetchDownloadConfig(DownloadEngine& engine);
