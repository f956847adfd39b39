// What a staged extraction brought into the game directory, turned into the
// switch that puts it in place: the package's own list of files (when it
// carries one) checked against what was written, a patch checked against the
// installed version, the files the new version drops, and the keep paths
// left to the player.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/Archive.h"
#include "app/DownloadConfig.h"
#include "app/GameSwitch.h"
#include "app/InstalledRecord.h"

// `written`: what the extraction staged; `installed`: the record of the
// installed version (none: unknown, nothing is removed); `patch`: the package
// was a patch. Reads and removes the staged manifest. Nothing, with the
// reason in `why`, when the staged files do not make the version the package
// says it installs.
std::optional<SwitchPlan> PlanSwitch(const DownloadConfig& config,
                                     const std::vector<WrittenFile>& written,
                                     const std::optional<InstalledRecord>& installed, bool patch,
                                     std::string& why);
