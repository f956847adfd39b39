// The full package the launcher keeps in its folder after an install: whether
// a file there is a given package, how the installed record names it, and
// its removal once the configuration names another package, so that it is
// never taken for a partial download of that one.
#pragma once

#include <optional>
#include <string>

#include "app/DownloadConfig.h"
#include "app/InstalledRecord.h"
#include "net/DownloadEngine.h"

// Whether `file` is a regular file of exactly `integrity`'s size and SHA-256
// (its bytes are read once). False unless both are known.
bool FileIsPackage(const std::string& file, const PackageIntegrity& integrity);

// The configuration's full package as the record names it once installed
// from it; nothing when the configuration gives no size and sha256 (the file
// could not be told from a partial download then).
std::optional<RecordedPackage> RecordedPackageOf(const DownloadConfig& config);

// Before an update downloads anything: the installed version's full package,
// as its record names it, is removed when the configuration names another
// package, and only while the file is still exactly that package (a partial
// download of the configured package stays, to be continued). Returns the
// removed file's path, or "" when nothing was removed.
std::string RemoveEarlierPackage(const DownloadConfig& config,
                                 const std::optional<InstalledRecord>& record);
