// Commands through the C runtime's _popen (cmd.exe).
#include "tests/support/Capture.h"

#include <cstdio>

namespace testsupport {

std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = _popen(command.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, n);
        }
        _pclose(pipe);
    }
    return out;
}

}  // namespace testsupport
