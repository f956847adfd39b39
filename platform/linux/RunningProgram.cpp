// Running programs on Linux: the files mapped by every readable process.
#include "platform/RunningProgram.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <string>

namespace platform {

namespace {

struct CloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, CloseDir>;

// Whether /proc/<pid>/maps lists `real` as a mapped file.
bool MapsFile(const std::string& pid, const std::string& real) {
    std::ifstream maps("/proc/" + pid + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // "address perms offset dev inode   path"
        const std::size_t slash = line.find('/');
        if (slash != std::string::npos && line.compare(slash, std::string::npos, real) == 0) {
            return true;
        }
    }
    return false;
}

// Whether one of the process's open files is `real` (a Windows game under a
// runner keeps its image open, not always mapped).
bool HoldsFile(const std::string& pid, const std::string& real) {
    const std::string dir = "/proc/" + pid + "/fd";
    DirHandle fds(opendir(dir.c_str()));
    if (!fds) return false;
    char target[4096];
    while (const dirent* entry = readdir(fds.get())) {
        const std::string link = dir + "/" + entry->d_name;
        const ssize_t length = readlink(link.c_str(), target, sizeof target);
        if (length > 0 &&
            real.compare(0, std::string::npos, target, static_cast<std::size_t>(length)) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool ProgramFileRunning(const std::string& path) {
    std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
    if (!real) return false;
    DirHandle proc(opendir("/proc"));
    if (!proc) return false;
    while (const dirent* entry = readdir(proc.get())) {
        const std::string pid = entry->d_name;
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
        if (MapsFile(pid, real.get()) || HoldsFile(pid, real.get())) return true;
    }
    return false;
}

}  // namespace platform
