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
#include "platform/Paths.h"
#include "util/InstallLayout.h"
#include "util/Settings.h"

namespace {

constexpr auto kLockPoll = std::chrono::milliseconds(200);

bool g_holding = false;

// The lock holder's window, told apart by its process id when the lock file
// names one. No log line, no report, no shutdown sequence.
void RaiseHolderAndEnd(LauncherFront& front, const std::wstring& path) {
    if (front.RaiseWindowByTitle(kGameTitle, platform::InstanceLockOwner(path))) {
        std::_Exit(0);
    }
}

}  // namespace

std::wstring InstanceLockFile() {
    const std::wstring dir = settings::InstallDirectory();
    return dir.empty() ? std::wstring() : dir + L"/" + kInstanceLockFileName;
}

std::string InstanceLockPath() { return platform::NarrowPath(InstanceLockFile()); }

void EnsureSingleInstance(LauncherFront& front) {
    if (!front.WindowWithTitleExists(kGameTitle)) return;
    const std::wstring path = InstanceLockFile();
    // No install directory, or one the start-up will refuse: no launcher can
    // hold a lock there.
    if (path.empty() || platform::UntrustedDirectoryReason(settings::InstallDirectory())) return;
    switch (platform::TakeInstanceLock(path)) {
        case platform::InstanceLockResult::kHeld:
            g_holding = true;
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
    if (g_holding || InstallDirectoryRefused()) return;
    const std::wstring path = InstanceLockFile();
    if (path.empty()) return;
    for (;;) {
        const platform::InstanceLockResult result = platform::TakeInstanceLock(path);
        if (result != platform::InstanceLockResult::kBusy) {
            g_holding = result == platform::InstanceLockResult::kHeld;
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
    g_holding = false;
}
