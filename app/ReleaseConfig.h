// The members of the download configuration that describe a release: the
// game version it installs, the patches from earlier versions and the paths
// that belong to the player once installed.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

struct DownloadConfig;

// Reads "version", "patches" and "keep" from `doc` into `config`; all three
// are optional. Returns the reason (text after "cfg check err:") when one is
// present but bad.
std::string ReadReleaseMembers(const nlohmann::json& doc, DownloadConfig& config);

// Why `text` cannot be a version (the reason names it `what`), or empty:
// 1 to 128 bytes without control characters.
std::string VersionTextProblem(const std::string& what, const std::string& text);

// Whether the game-relative name `name` ('/' between steps) is a keep path
// of `config` or lies below one.
bool IsKeptPath(const DownloadConfig& config, const std::string& name);
