// The uninstaller's run: remove the uninstall entry, write the removal script
// next to its own executable and start it, then end.
#pragma once

#include <optional>
#include <string>

namespace uninstaller {

// Windows keeps all 32 bits (0xFFFFFFFF); a POSIX exit status keeps the low
// 8 (255).
inline constexpr int kExitCode = -1;

// String table id of the uninstall entry's registry key.
inline constexpr unsigned kUninstallKeyTextId = 104;

// The desktop folder: the "Desktop" value of the user's shell folders in the
// registry store when set, else the desktop directory of the platform. No text
// when neither is known or the text is longer than the 258 characters the
// value may hold.
std::optional<std::wstring> ReadDesktopFolder();

// Whether the current directory is one the launcher installed to: it holds
// the launcher's lock file.
bool IsLauncherInstallDirectory();

// Runs every step in order and returns the exit code; never throws.
int Run();

}  // namespace uninstaller
