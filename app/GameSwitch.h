// Putting a staged game version in place: every file of the new version was
// written beside its place (name + kStagedSuffix, util/InstallLayout.h) while the installed version
// stayed whole; the switch renames them in, moving what they replace and the
// files the new version dropped aside (name + kReplacedSuffix), and writes
// the new record. Until the record is written a failure, or the next start
// after a cut, puts every moved file back: a whole old or a whole new game.
#pragma once

#include <string>
#include <vector>

#include "app/InstalledRecord.h"

struct SwitchPlan {
    std::vector<std::string> moves;     // staged names to put in place
    std::vector<std::string> removes;   // installed names the new version drops
    std::vector<std::string> discards;  // staged names that stay out (kept paths)
    InstalledRecord record;             // the new version's record
};

// Marks that staged files may be in the game directory, before a staged
// extraction starts.
bool MarkStaging();

// Puts the staged version in place and writes its record. On failure every
// file is put back as it was and the reason is returned; "" when done.
std::string SwitchInStagedVersion(const std::string& gameDir, const SwitchPlan& plan);

// Removes every staged and moved-aside file of an update that ended (or was
// cut off) and the staging mark: a walk through the whole game directory.
void DiscardStaging(const std::string& gameDir);
// After a switch: removes the staged files the plan left out and the
// staging mark.
void FinishStaging(const std::string& gameDir, const SwitchPlan& plan);

// At start: an update cut off while switching is undone (or, when its
// record was written, finished), and what was staged is removed. Returns what
// it did for the log ("" when nothing was left).
std::string RecoverInterruptedUpdate(const std::string& gameDir);
