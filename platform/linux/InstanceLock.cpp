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

// The text replaces the file's: written over the old one (never shorter, so
// a reader sees the old text or the new), then cut to its length.
bool WriteLockText(int fd, const std::string& text) {
    return pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
           ftruncate(fd, static_cast<off_t>(text.size())) == 0;
}

}  // namespace

InstanceLockResult TakeInstanceLock(const std::string& path) {
    // Close-on-exec: the game started later must not keep the lock alive.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return InstanceLockResult::kUnavailable;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // The descriptor stays open on purpose: it is the lock. The id, and
        // later the window, let a later copy raise this process's window and
        // no look-alike; without them it raises none and waits.
        [[maybe_unused]] const bool written =
            ftruncate(fd, 0) == 0 && WriteLockText(fd, InstanceLockText({getpid(), 0}));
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

void PublishInstanceWindow(std::int64_t window) {
    const int fd = g_heldFd.load();
    if (fd < 0) return;
    [[maybe_unused]] const bool written = WriteLockText(fd, InstanceLockText({getpid(), window}));
}

std::optional<InstanceLockHolder> InstanceLockOwner(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    char buf[64];
    const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n <= 0) return std::nullopt;
    return ParseInstanceLockOwner(std::string_view(buf, static_cast<std::size_t>(n)));
}

}  // namespace platform
