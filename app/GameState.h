// Process-wide flag: the package work is over (or was never needed). It only
// ever changes from false to true.
#pragma once

#include <atomic>
#include <string>

extern std::atomic<bool> g_bGameReady;

// Whether the game's "qor.exe" is in place in `gameDir` (the configuration's
// bytes): a regular file, or a link that leads to a regular file inside the
// game directory. A folder, a dangling link, a link out of the directory or
// anything else of that name is no game.
bool GameExecutableInPlace(const std::string& gameDir);
