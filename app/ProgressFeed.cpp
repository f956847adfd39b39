// The progress thread.
#include "app/ProgressFeed.h"

#include <chrono>
#include <cstdint>
#include <thread>

#include "app/GameState.h"
#include "app/MainWindow.h"
#include "net/DownloadEngine.h"
#include "util/Log.h"

int ProgressThreadProc(MainWindow& window, const DownloadEngine& engine) {
    using std::chrono::milliseconds;
    std::this_thread::sleep_for(milliseconds(1000));
    bool rangeSet = false;
    for (;;) {
        // Read before the counters, so the update below sees the final values.
        const bool workOver = g_bGameReady.load();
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
                return 1;
            }
        }
        // After a failed or length-less download the counters never meet:
        // stop with the worker instead of logging the same line forever.
        if (workOver) {
            return 1;
        }
        std::this_thread::sleep_for(milliseconds(200));
    }
}
