// The progress thread.
#include "app/ProgressFeed.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "app/Archive.h"
#include "app/GameState.h"
#include "app/MainWindow.h"
#include "app/PackageWorker.h"
#include "log/Log.h"
#include "net/DownloadEngine.h"

namespace {

// The bar's range while the package unpacks: bytes written of the whole.
constexpr std::int32_t kUnpackSteps = 10000;
// The bar's range when it only shows the work done.
constexpr std::int32_t kFullSteps = 100;

// Follows the unpack until the package work ends.
void FollowUnpack(MainWindow& window) {
    using std::chrono::milliseconds;
    bool rangeSet = false;
    for (;;) {
        const bool workOver = g_bGameReady.load();
        const UnpackProgress& unpack = PackageUnpackProgress();
        const std::uint64_t total = unpack.total.load();
        const std::uint64_t written = std::min(unpack.written.load(), total);
        if (total != 0) {
            if (!rangeSet) {
                window.SetProgressRange(0, kUnpackSteps);
                rangeSet = true;
            }
            window.SetProgressPos(static_cast<std::int32_t>(written * kUnpackSteps / total));
        }
        if (workOver) return;
        std::this_thread::sleep_for(milliseconds(200));
    }
}

// Follows the download's counters, then the unpack, until the package work
// ends.
void FollowPackageWork(MainWindow& window, const DownloadEngine& engine) {
    using std::chrono::milliseconds;
    std::this_thread::sleep_for(milliseconds(1000));
    bool rangeSet = false;
    for (;;) {
        // Read before the counters, so the update below sees the final values.
        const bool workOver = g_bGameReady.load();
        // An update that needs no download (or a failed one) may unpack at once.
        if (PackageUnpackProgress().total.load() != 0) {
            FollowUnpack(window);
            return;
        }
        const std::int32_t now = engine.Progress().received;
        const std::int32_t total = engine.Progress().expected;
        if (now != 0 && total != 0) {
            if (!rangeSet) {
                window.SetProgressRange(0, total);
                rangeSet = true;
            }
            window.SetProgressPos(now);
            LOGI("m_ulnow:" << now << ",m_ultotal:" << total);
            if (now == total) {
                FollowUnpack(window);
                return;
            }
        }
        // After a failed or length-less download the counters never meet:
        // stop with the worker instead of logging the same line forever.
        if (workOver) return;
        std::this_thread::sleep_for(milliseconds(200));
    }
}

}  // namespace

void ShowProgressFull(MainWindow& window) {
    window.SetProgressRange(0, kFullSteps);
    window.SetProgressPos(kFullSteps);
}

int ProgressThreadProc(MainWindow& window, const DownloadEngine& engine) {
    FollowPackageWork(window, engine);
    // Also when nothing moved (the game was running, so nothing was
    // updated): under "下载完成" the bar is full.
    if (PackageWorkSaidDone()) ShowProgressFull(window);
    return 1;
}
