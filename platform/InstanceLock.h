// An exclusive lock on a file, so two copies of the launcher never work in the
// same install directory at once. The file names the holder's process id and,
// once it shows, the holder's main window: "PID\n" or "PID\nWINDOW\n".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What a lock file says about its holder.
struct InstanceLockHolder {
    long pid = 0;
    // The holder's main window as the window system knows it; 0 while it has none.
    std::int64_t window = 0;
    bool operator==(const InstanceLockHolder&) const = default;
};

enum class InstanceLockResult {
    kHeld,         // this process holds the lock until it releases it or ends
    kBusy,         // another process holds it
    kUnavailable,  // the lock file cannot be opened; nothing is locked
};

// Opens (creating when missing; never through a symbolic link) `path` and
// takes an exclusive lock on it without waiting; once held, the file holds
// this process's id. The lock is not handed to programs this process starts.
// Narrow paths are UTF-8 on Windows, file-system bytes on Linux.
InstanceLockResult TakeInstanceLock(const std::string& path);
InstanceLockResult TakeInstanceLock(const std::wstring& path);

// Gives up the lock this process took last, if it still holds it.
void ReleaseInstanceLock();

// Writes `window` after this process's id into the lock it holds, so a later
// copy raises exactly that window. Nothing when it holds no lock.
void PublishInstanceWindow(std::int64_t window);

// The holder written in the lock file at `path`, when it names one.
std::optional<InstanceLockHolder> InstanceLockOwner(const std::string& path);
std::optional<InstanceLockHolder> InstanceLockOwner(const std::wstring& path);

// The holder in a lock file's text: the process id's digits, then the end or
// a line feed, optionally followed by the window's digits and the end or a
// line feed. Shared by every backend.
std::optional<InstanceLockHolder> ParseInstanceLockOwner(std::string_view text);

// The lock file's text for `holder`.
std::string InstanceLockText(const InstanceLockHolder& holder);

}  // namespace platform
