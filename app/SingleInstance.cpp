// Only one launcher runs at a time: the window-title test of the original
// start-up, confirmed by a lock on the install directory that names its
// holder, so neither a look-alike window nor a copy that is still starting or
// already shutting down loses a start.
#include "app/SingleInstance.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/Install.h"
#include "app/LauncherFront.h"
#include "platform/InstanceLock.h"

namespace {

constexpr char kLockFileName[] = "KRNLaunch.lock";
constexpr auto kLockPoll = std::chrono::milliseconds(200);

// The lock holder's window, told apart by its process id when the lock file
// names one. No log line, no report, no shutdown sequence.
void RaiseHolderAndEnd(LauncherFront& front, const std::string& path) {
    if (front.RaiseWindowByTitle(kGameTitle, platform::InstanceLockOwner(path))) {
        std::_Exit(0);
    }
}

// The path of the lock in the install directory `dir` (a real path).
std::string LockIn(const std::string& dir) {
    return dir.empty() ? std::string() : dir + "/" + kLockFileName;
}

// The lock this process holds; empty when none.
std::string g_heldPath;

}  // namespace

std::string InstanceLockPath() { return LockIn(InstallDirectory()); }

void EnsureSingleInstance(LauncherFront& front) {
    if (!front.WindowWithTitleExists(kGameTitle)) return;
    // No install directory, or one the start-up will refuse: no launcher can
    // hold a lock there.
    const std::string path = LockIn(TrustedInstallDirectory());
    if (path.empty()) return;
    switch (platform::TakeInstanceLock(path)) {
        case platform::InstanceLockResult::kHeld:
            g_heldPath = path;
            return;
        case platform::InstanceLockResult::kUnavailable:
            return;
        case platform::InstanceLockResult::kBusy:
            // When the holder's window is not up (yet), HoldInstanceLock waits.
            RaiseHolderAndEnd(front, path);
            return;
    }
}

void HoldInstanceLock(LauncherFront& front) {
    const std::string path = InstanceLockPath();
    if (!g_heldPath.empty() && g_heldPath == path) return;
    // The lock of another directory than the one in use (a link on the way
    // changed since the single-instance test) is not this run's.
    if (!g_heldPath.empty()) ReleaseInstanceLock();
    if (path.empty()) return;
    for (;;) {
        const platform::InstanceLockResult result = platform::TakeInstanceLock(path);
        if (result != platform::InstanceLockResult::kBusy) {
            if (result == platform::InstanceLockResult::kHeld) g_heldPath = path;
            return;
        }
        // Another copy is starting or shutting down in this directory: its
        // window shows soon, or its lock goes.
        RaiseHolderAndEnd(front, path);
        std::this_thread::sleep_for(kLockPoll);
    }
}

void ReleaseInstanceLock() {
    platform::ReleaseInstanceLock();
    g_heldPath.clear();
}
