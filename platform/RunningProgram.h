// Whether a program file is running.
#pragma once

#include <string>

namespace platform {

// Whether a process this user may inspect runs the program file `path`
// (file-system bytes; on Windows the ANSI code page) or has it mapped, as a
// Windows program under a runner is. False when `path` does not exist.
bool ProgramFileRunning(const std::string& path);

}  // namespace platform
