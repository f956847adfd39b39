// Paths on Linux: /proc/self/exe and getcwd; file names are UTF-8 bytes.
#include "platform/Paths.h"

#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "platform/linux/AccessLists.h"

namespace platform {

std::string ExecutablePathBytes() {
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::wstring ExecutablePath() { return Utf8ToWide(ExecutablePathBytes()).value_or(L""); }

std::wstring ExecutableFileName() {
    const std::wstring path = ExecutablePath();
    return path.substr(path.find_last_of(L'/') + 1);
}

std::string CurrentDirectoryBytes() {
    std::vector<char> buf(PATH_MAX + 1);
    if (getcwd(buf.data(), buf.size()) == nullptr) return {};
    return std::string(buf.data());
}

std::wstring CurrentDirectory() { return Utf8ToWide(CurrentDirectoryBytes()).value_or(L""); }

namespace {

std::vector<char> DatabaseBuffer() {
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    return std::vector<char>(size > 0 ? static_cast<std::size_t>(std::max(size, 16384L)) : 16384);
}

// A group of the user private group scheme: named after `uid`'s user, that
// user's primary group, and nobody else in it. Its write bit shares nothing.
bool IsPrivateGroupOf(uid_t uid, gid_t gid) {
    std::vector<char> userBuf = DatabaseBuffer();
    std::vector<char> groupBuf = DatabaseBuffer();
    passwd user{};
    passwd* foundUser = nullptr;
    group grp{};
    group* foundGroup = nullptr;
    if (getpwuid_r(uid, &user, userBuf.data(), userBuf.size(), &foundUser) != 0 ||
        foundUser == nullptr ||
        getgrgid_r(gid, &grp, groupBuf.data(), groupBuf.size(), &foundGroup) != 0 ||
        foundGroup == nullptr) {
        return false;
    }
    if (user.pw_gid != gid || std::string_view(grp.gr_name) != user.pw_name) return false;
    for (char** member = grp.gr_mem; member != nullptr && *member != nullptr; ++member) {
        if (std::string_view(*member) != user.pw_name) return false;
    }
    return true;
}

}  // namespace

std::string UserHomeDirectory() {
    std::vector<char> buf = DatabaseBuffer();
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return {};
    }
    return found->pw_dir;
}

std::string RealDirectoryPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string out(real);
    std::free(real);
    struct stat st {};
    if (stat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return out;
}

bool CreatePrivateDirectoryTree(const std::string& path) {
    // Each missing folder from the top down; 0755 under any umask and
    // without the access lists a default list above would hand down, so no
    // folder the launcher makes is one it then refuses or others can write.
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string folder = path.substr(0, at);
        if (mkdir(folder.c_str(), 0700) == 0) {
            RemoveAccessLists(folder);
            chmod(folder.c_str(), 0755);
        }
        if (at == std::string::npos) break;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

std::string Owner(uid_t owner) {
    return "owned by uid " + std::to_string(owner) + ", not " + std::to_string(geteuid());
}

// Why users other than the owner can add, remove or rename entries of
// `folder` (by its mode, or an entry of its access lists); nothing when they
// cannot.
std::optional<std::string> SharedWrite(const std::string& folder, const struct stat& st) {
    const bool sharedByGroup =
        (st.st_mode & S_IWGRP) != 0 && !IsPrivateGroupOf(st.st_uid, st.st_gid);
    if ((st.st_mode & S_IWOTH) != 0 || sharedByGroup) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("writable by group or others (mode ") + mode + ")";
    }
    const uid_t me = geteuid();
    return SharedWriteEntry(folder, st, me, [&](gid_t group) {
        return !IsPrivateGroupOf(st.st_uid, group) && !IsPrivateGroupOf(me, group);
    });
}

}  // namespace

std::optional<std::string> UntrustedDirectoryReason(const std::string& path) {
    if (!path.starts_with("/")) return "not an absolute path";
    const uid_t me = geteuid();
    // Every folder from the root down, as sudo and ssh look at a secure path:
    // owned by root or the user and writable by nobody else, except a sticky
    // folder (such as /tmp) whose next folder is the user's own. The folder
    // itself must be the user's and writable by nobody else at all.
    std::vector<std::string> folders{"/"};
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        // "//" and a trailing "/" name the folder before them again.
        std::string folder = path.substr(0, end);
        if (!folder.ends_with("/")) folders.push_back(std::move(folder));
        if (end == std::string::npos) break;
    }
    bool mustBeOwn = false;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const bool last = i + 1 == folders.size();
        const std::string where = last ? std::string() : "below " + folders[i] + ", which is ";
        struct stat st {};
        if (lstat(folders[i].c_str(), &st) != 0) return where + "not to be examined";
        if (!S_ISDIR(st.st_mode)) return where + "not a directory";
        if (st.st_uid != me && (last || mustBeOwn || st.st_uid != 0)) {
            return where + Owner(st.st_uid);
        }
        mustBeOwn = false;
        if (std::optional<std::string> shared = SharedWrite(folders[i], st)) {
            if (last || (st.st_mode & S_ISVTX) == 0) return where + *shared;
            // Others cannot rename or remove what the user owns in it.
            mustBeOwn = true;
        }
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
