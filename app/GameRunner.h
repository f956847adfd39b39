// A game built for Windows is started through a runner program (wine or what
// KRN_GAME_RUNNER names), with the game's own argument vector after it.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Whether the file at `path` starts with the Windows executable signature "MZ".
bool IsWindowsProgram(const std::string& path);

// The runner's argument vector: KRN_GAME_RUNNER split as the game's command
// line is, else "wine" when it is on PATH. Nothing when no runner is set and
// wine is not there, or when the runner's program cannot be found.
std::optional<std::vector<std::string>> FindGameRunner();
