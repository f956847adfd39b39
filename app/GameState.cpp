#include "app/GameState.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "util/InstallLayout.h"

std::atomic<bool> g_bGameReady{false};

bool GameExecutableInPlace(const std::string& gameDir) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path exe = GameExecutablePath(gameDir);
    const fs::file_status own = fs::symlink_status(exe, error);
    if (error) return false;
    if (fs::is_regular_file(own)) return true;
    if (!fs::is_symlink(own)) return false;
    // A link from the package: only to a file of the game's own.
    const fs::path target = fs::canonical(exe, error);
    if (error || !fs::is_regular_file(fs::symlink_status(target, error)) || error) return false;
    const fs::path dir = fs::canonical(gameDir, error);
    if (error) return false;
    return std::mismatch(dir.begin(), dir.end(), target.begin(), target.end()).first == dir.end();
}
