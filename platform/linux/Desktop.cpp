// The user's desktop directory as `xdg-user-dir DESKTOP` gives it, read from
// user-dirs.dirs without running a program, and the user's data directory.
#include "platform/Paths.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/CodePage.h"

namespace platform {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The value of XDG_DESKTOP_DIR in user-dirs.dirs: a double-quoted text that is
// "$HOME/..." or an absolute path. Anything else counts as not set.
std::optional<std::string> DesktopFromUserDirs(const std::string& configHome,
                                               const std::string& home) {
    std::ifstream in(configHome + "/user-dirs.dirs");
    std::string line;
    std::optional<std::string> found;
    const std::string prefix = "XDG_DESKTOP_DIR=\"";
    while (std::getline(in, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
        const std::size_t end = line.find('"', start + prefix.size());
        if (end == std::string::npos) continue;
        std::string value = line.substr(start + prefix.size(), end - start - prefix.size());
        if (value == "$HOME" || value.starts_with("$HOME/")) {
            if (home.empty()) continue;
            value = home + value.substr(5);
        }
        // As in the shell file it stands for, a later line wins.
        if (value.starts_with("/")) found = value;
    }
    return found;
}

std::wstring WithoutTrailingSlashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return Utf8ToWide(dir).value_or(L"");
}

}  // namespace

std::wstring DesktopDirectory() {
    const std::string home = Env("HOME");
    std::string configHome = Env("XDG_CONFIG_HOME");
    if (configHome.empty() && !home.empty()) configHome = home + "/.config";

    std::string dir;
    if (std::optional<std::string> fromFile =
            configHome.empty() ? std::nullopt : DesktopFromUserDirs(configHome, home)) {
        dir = *fromFile;
    } else if (!home.empty()) {
        dir = home + "/Desktop";
    }
    return WithoutTrailingSlashes(dir);
}

std::wstring DataHomeDirectory() {
    std::string dir = Env("XDG_DATA_HOME");
    // The base directory rules ignore a relative value.
    if (!dir.starts_with("/")) {
        const std::string home = Env("HOME");
        dir = home.empty() ? "" : home + "/.local/share";
    }
    return WithoutTrailingSlashes(dir);
}

}  // namespace platform
