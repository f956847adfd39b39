// Paths on Linux: /proc/self/exe and getcwd; file names are UTF-8 bytes.
#include "platform/Paths.h"

#include <limits.h>
#include <unistd.h>

#include <vector>

#include "platform/CodePage.h"

namespace platform {

std::string ExecutablePathBytes() {
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::wstring ExecutablePath() { return Utf8ToWide(ExecutablePathBytes()).value_or(L""); }

std::string CurrentDirectoryBytes() {
    std::vector<char> buf(PATH_MAX + 1);
    if (getcwd(buf.data(), buf.size()) == nullptr) return {};
    return std::string(buf.data());
}

std::wstring CurrentDirectory() { return Utf8ToWide(CurrentDirectoryBytes()).value_or(L""); }

}  // namespace platform
