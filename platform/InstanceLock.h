// An exclusive, process-long lock on a file, so two copies of the launcher
// never work in the same install directory at once.
#pragma once

#include <string>

namespace platform {

enum class InstanceLockResult {
    kHeld,         // this process holds the lock until it ends
    kBusy,         // another process holds it
    kUnavailable,  // the lock file cannot be opened; nothing is locked
};

// Opens (creating when missing) `path` and takes an exclusive lock on it
// without waiting. The lock is not handed to programs this process starts.
InstanceLockResult TakeInstanceLock(const std::string& path);

}  // namespace platform
