// The decision at start for a configuration that names a game version:
// install, update (by a patch where one applies), repair, or nothing.
#pragma once

#include <optional>
#include <string>

#include "app/DownloadConfig.h"
#include "app/InstalledRecord.h"

struct PackageDecision {
    bool run = false;                       // the package worker runs
    bool gameInstalled = false;             // a game is in place now: an update or a repair
    std::optional<InstalledRecord> record;  // what the launcher installed, when known
    std::optional<PackagePatch> patch;      // the patch from the installed version
    std::string what;                       // the decision, for the log
};

// Finishes or undoes an update that was cut off, then decides. Without a
// version in `config` the worker runs exactly when the game is missing.
PackageDecision DecidePackageWork(const DownloadConfig& config);
