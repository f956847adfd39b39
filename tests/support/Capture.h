// Runs a command through the system's command interpreter and gives what it
// wrote on standard output (/bin/sh on POSIX systems, cmd.exe on Windows).
#pragma once

#include <string>

namespace testsupport {

std::string Capture(const std::string& command);

}  // namespace testsupport
