// Reading the download configuration document into the three values the
// launcher keeps, and the texts that explain a failed start.
#pragma once

#include <optional>
#include <string>

#include "app/KRNLaunch.h"

struct ParsedDownloadConfig {
    std::optional<DownloadConfig> config;
    std::string error;  // set when config is empty; follows "cfg check err:"
};

// Strict JSON (no comments, nothing after the value), a top-level object with
// the string members "path" (a game directory inside the install directory),
// "gamePath" and "packageName" (a plain file name that is none of the
// launcher's own files in ./qor/), and the optional package check "size"
// (bytes) and "sha256" (64 hex digits).
ParsedDownloadConfig ParseDownloadConfig(const std::string& body);

// The text after "cfg check err:" for a failed fetch with this result code.
std::string ConfigFetchErrorText(int code);
