// Files and directories of the platform: the running program, the current
// directory, the user's desktop.
#pragma once

#include <string>

namespace platform {

// Full path and file name of the running executable.
std::wstring ExecutablePath();
std::string ExecutablePathBytes();

// The current directory as wide text, and as its raw bytes.
std::wstring CurrentDirectory();
std::string CurrentDirectoryBytes();

}  // namespace platform

namespace platform {

// The user's desktop directory (no trailing separator); empty when unknown.
std::wstring DesktopDirectory();

// The user's data directory for menu entries and icons: XDG_DATA_HOME when it
// is absolute, else $HOME/.local/share (no trailing separator); empty when
// neither is known.
std::wstring DataHomeDirectory();

}  // namespace platform
