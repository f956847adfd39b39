// The instance lock as an flock on a file; the kernel drops it when the
// process ends, however it ends.
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

InstanceLockResult TakeInstanceLock(const std::string& path) {
    // Close-on-exec: the game started later must not keep the lock alive.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return InstanceLockResult::kUnavailable;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // The descriptor stays open on purpose: it is the lock.
        return InstanceLockResult::kHeld;
    }
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? InstanceLockResult::kBusy : InstanceLockResult::kUnavailable;
}

}  // namespace platform
