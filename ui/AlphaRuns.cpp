// Cutting the window's shape out of the background picture's alpha channel.
#include "ui/AlphaRuns.h"

std::vector<RegionRun> AlphaRuns(const PngImage& image) {
    std::vector<RegionRun> runs;
    // An empty image has no pixels for Alpha to index, so it gives no runs.
    if (image.empty()) {
        return runs;
    }
    for (int y = 0; y < image.height; ++y) {
        int x = 0;
        while (x < image.width) {
            if (image.Alpha(x, y) < kRegionAlphaThreshold) {
                ++x;
                continue;
            }
            const int first = x;
            while (x < image.width && image.Alpha(x, y) >= kRegionAlphaThreshold) {
                ++x;
            }
            // x has stopped one past the run, hence x - 1. A row with alphas 0, 130, 200, 50 gives
            // first 1 and last 2.
            runs.push_back({y, first, x - 1});
        }
    }
    return runs;
}
