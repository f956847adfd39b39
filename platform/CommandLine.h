// One command line from an argument vector, the same on every system: the
// form Windows hands a program (CreateProcess takes it whole) and the form the
// launcher logs and measures a program's command line by.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The fields joined by single spaces. A field that is empty or holds a blank
// or a quote is quoted as the C runtime's and CommandLineToArgvW's parser read
// it back (backslashes doubled only before a quote); the others stay as they
// are, so a line of plain fields split at its spaces comes back byte for byte.
std::string JoinCommandLine(const std::vector<std::string>& argv);

}  // namespace platform
