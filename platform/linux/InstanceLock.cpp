// The instance lock as an flock on a file; the kernel drops it when the
// process ends, however it ends.
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

namespace platform {
namespace {

std::atomic<int> g_heldFd{-1};

}  // namespace

InstanceLockResult TakeInstanceLock(const std::string& path) {
    // Close-on-exec: the game started later must not keep the lock alive.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return InstanceLockResult::kUnavailable;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // The descriptor stays open on purpose: it is the lock. The id lets a
        // later copy tell this process's window from a look-alike.
        // Without the id a later copy raises any window of the title.
        const std::string pid = std::to_string(getpid()) + "\n";
        [[maybe_unused]] const bool written =
            ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) > 0;
        const int previous = g_heldFd.exchange(fd);
        if (previous >= 0) close(previous);
        return InstanceLockResult::kHeld;
    }
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? InstanceLockResult::kBusy : InstanceLockResult::kUnavailable;
}

void ReleaseInstanceLock() {
    const int fd = g_heldFd.exchange(-1);
    if (fd >= 0) close(fd);
}

std::optional<long> InstanceLockOwner(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    char buf[32];
    const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n <= 0) return std::nullopt;
    return ParseInstanceLockOwner(std::string_view(buf, static_cast<std::size_t>(n)));
}

}  // namespace platform
