#include "app/GameState.h"

std::atomic<bool> g_bGameReady{false};
