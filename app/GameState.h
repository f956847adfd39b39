// Process-wide flag: the package work is over (or was never needed). It only
// ever changes from false to true.
#pragma once

#include <atomic>

extern std::atomic<bool> g_bGameReady;
