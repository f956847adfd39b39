// Only one launcher runs at a time: the window-title test of start-up,
// confirmed by a lock on the install directory that names its holder and its
// window, so neither a look-alike window nor a copy that is still starting or
// already shutting down loses a start.
#include "app/SingleInstance.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/DirectoryTrust.h"
#include "app/LauncherFront.h"
#include "platform/CodePage.h"
#include "platform/InstanceLock.h"
#include "util/InstallLayout.h"

namespace {

constexpr auto kLockPoll = std::chrono::milliseconds(200);
// A holder whose window this copy cannot raise: shown where this copy cannot
// see it, or just closed (its lock goes a moment later).
constexpr auto kUnseenWindowWait = std::chrono::seconds(3);
// A holder that names no window yet is still starting (the configuration
// fetch can take this long).
constexpr auto kStartingHolderWait = std::chrono::seconds(90);

// The window the lock's holder named, raised only when its process made it.
// No log line, no report, no shutdown sequence. Returns what the lock said.
std::optional<platform::InstanceLockHolder> RaiseHolderAndEnd(LauncherFront& front,
                                                              const std::string& path) {
    const std::optional<platform::InstanceLockHolder> holder = platform::InstanceLockOwner(path);
    if (holder && holder->window != 0 &&
        front.RaiseOwnedWindow(holder->window, kGameTitle, holder->pid)) {
        std::_Exit(0);
    }
    return holder;
}

std::string HolderText(const std::string& path,
                       const std::optional<platform::InstanceLockHolder>& holder) {
    std::string text = "the launcher holding " + path;
    if (holder) text += " (process " + std::to_string(holder->pid) + ")";
    return text;
}

// The path of the lock in the install directory `dir` (a real path).
std::string LockIn(const std::string& dir) {
    const std::string name = platform::WideToUtf8(kInstanceLockNameWide).value_or("");
    return dir.empty() ? std::string() : dir + "/" + name;
}

// The lock this process holds; empty when none.
std::string g_heldPath;

}  // namespace

// Wherever the launcher works, its start folder included, one copy at a time.
std::string InstanceLockPath() { return LockIn(WorkDirectory()); }

std::wstring InstanceLockFile() { return platform::Utf8ToWide(InstanceLockPath()).value_or(L""); }

void EnsureSingleInstance(LauncherFront& front) {
    if (!front.WindowWithTitleExists(kGameTitle)) return;
    // No directory to work in: no launcher can hold a lock there.
    const std::string path = LockIn(LikelyWorkDirectory());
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

std::optional<std::string> HoldInstanceLock(LauncherFront& front) {
    const std::string path = InstanceLockPath();
    if (!g_heldPath.empty() && g_heldPath == path) return std::nullopt;
    // The lock of another directory than the one in use (a link on the way
    // changed since the single-instance test) is not this run's.
    if (!g_heldPath.empty()) ReleaseInstanceLock();
    if (path.empty()) return std::nullopt;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::optional<Clock::time_point> namedWindowSince;
    for (;;) {
        const platform::InstanceLockResult result = platform::TakeInstanceLock(path);
        if (result != platform::InstanceLockResult::kBusy) {
            if (result == platform::InstanceLockResult::kHeld) g_heldPath = path;
            return std::nullopt;
        }
        // Another copy is starting or shutting down in this directory: its
        // window shows soon, or its lock goes.
        const std::optional<platform::InstanceLockHolder> holder = RaiseHolderAndEnd(front, path);
        const Clock::time_point now = Clock::now();
        if (holder && holder->window != 0) {
            if (!namedWindowSince) namedWindowSince = now;
            if (now - *namedWindowSince >= kUnseenWindowWait) {
                return HolderText(path, holder) + " shows its window " +
                       std::to_string(holder->window) + " where this copy cannot raise it";
            }
        } else if (now - start >= kStartingHolderWait) {
            return HolderText(path, holder) + " has shown no window in " +
                   std::to_string(
                       std::chrono::duration_cast<std::chrono::seconds>(kStartingHolderWait)
                           .count()) +
                   " s";
        }
        std::this_thread::sleep_for(kLockPoll);
    }
}

void PublishLauncherWindow(std::int64_t window) { platform::PublishInstanceWindow(window); }

void ReleaseInstanceLock() {
    platform::ReleaseInstanceLock();
    g_heldPath.clear();
}
