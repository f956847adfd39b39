// Paths on Linux: /proc/self/exe and getcwd; file names are UTF-8 bytes.
#include "platform/Paths.h"

#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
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

std::string UserHomeDirectory() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return {};
    }
    return found->pw_dir;
}

std::optional<std::string> UntrustedDirectoryReason(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    if (st.st_uid != geteuid()) {
        return "owned by uid " + std::to_string(st.st_uid) + ", not " + std::to_string(geteuid());
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("writable by group or others (mode ") + mode + ")";
    }
    return std::nullopt;
}

void RemoveSharedWrite(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && st.st_uid == geteuid()) {
        chmod(path.c_str(), st.st_mode & 07777 & ~static_cast<mode_t>(S_IWGRP | S_IWOTH));
    }
}

}  // namespace platform
