// The scripts that remove an installation once the uninstaller has ended: the
// Windows batch text and the equivalent POSIX shell script. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace uninstaller {

inline constexpr char kShellScriptName[] = "DeleteBat.sh";
// How the shell script is named when started, so that it removes itself as "$0".
inline constexpr char kShellScriptPath[] = "./DeleteBat.sh";

// The batch script for a known desktop folder, as the bytes written to
// "DeleteBat.bat" (thread code set, CR LF line breaks, none after the last
// line). No text when the composed script cannot be converted to that code set.
std::optional<std::string> MainBatchScript(const std::wstring& desktopFolder);

// The batch script used when the desktop folder could not be read.
std::string FallbackBatchScript();

// The shell script doing the same steps in the same order on this platform.
// `desktopDir` holds the desktop directory's bytes; without it the script
// looks for the shortcut under "$HOME/Desktop" (and skips it without HOME).
// `dataHome`, the user's data directory, is where the application-menu entry
// and the icon are removed from; without it they are left alone.
// `launcherCopies` are the launcher's copies (paths relative to the install
// directory), removed where the batch script's "*.exe" would catch them.
std::string ShellScript(const std::optional<std::string>& desktopDir,
                        const std::optional<std::string>& dataHome = std::nullopt,
                        const std::vector<std::string>& launcherCopies = {});

// `text` as one single-quoted shell word, whatever bytes it holds.
std::string ShellQuote(std::string_view text);

}  // namespace uninstaller
