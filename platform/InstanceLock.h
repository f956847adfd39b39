// An exclusive lock on a file, so two copies of the launcher never work in the
// same install directory at once. The file names the holder's process id.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class InstanceLockResult {
    kHeld,         // this process holds the lock until it releases it or ends
    kBusy,         // another process holds it
    kUnavailable,  // the lock file cannot be opened; nothing is locked
};

// Opens (creating when missing; never through a symbolic link) `path` and
// takes an exclusive lock on it without waiting; once held, the file holds
// this process's id. The lock is not handed to programs this process starts.
InstanceLockResult TakeInstanceLock(const std::string& path);

InstanceLockResult TakeInstanceLock(const std::wstring& path);
// Gives up the lock this process took last, if it still holds it.
void ReleaseInstanceLock();

// The process id written in the lock file at `path`, when it holds one.
std::optional<long> InstanceLockOwner(const std::string& path);
std::optional<long> InstanceLockOwner(const std::wstring& path);

// The process id in a lock file's first bytes: digits, then the end or a
// line feed. Shared by every backend.
std::optional<long> ParseInstanceLockOwner(std::string_view text);

}  // namespace platform
