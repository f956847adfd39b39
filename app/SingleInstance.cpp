// Only one launcher runs at a time: the window-title test of the original
// start-up, and a lock on the install directory for copies started together.
#include "app/SingleInstance.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/KRNLaunch.h"
#include "platform/InstanceLock.h"
#include "platform/WindowFinder.h"
#include "util/Settings.h"

namespace {

constexpr char kLockFileName[] = "KRNLaunch.lock";
// How long a second copy waits for the first copy's window to appear.
constexpr auto kWindowWait = std::chrono::seconds(10);
constexpr auto kWindowPoll = std::chrono::milliseconds(200);

}  // namespace

void EnsureSingleInstance() {
    if (platform::RaiseWindowByTitle(kGameTitle)) {
        // No log line, no report, no shutdown sequence.
        std::_Exit(0);
    }
}

std::string InstanceLockPath() { return settings::InstallDir() + "/" + kLockFileName; }

void HoldInstanceLock() {
    const std::string path = InstanceLockPath();
    if (platform::TakeInstanceLock(path) != platform::InstanceLockResult::kBusy) {
        return;
    }
    // Another copy is starting in this directory; it shows its window soon.
    const auto deadline = std::chrono::steady_clock::now() + kWindowWait;
    while (!platform::RaiseWindowByTitle(kGameTitle) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kWindowPoll);
    }
    std::_Exit(0);
}
