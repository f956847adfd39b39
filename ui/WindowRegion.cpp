// Cutting the window region out of the background picture's alpha channel.
#include "ui/WindowRegion.h"

std::vector<RegionRun> AlphaRuns(const PngImage& image) {
    std::vector<RegionRun> runs;
    if (image.empty()) {
        return runs;
    }
    for (int y = 0; y < image.height; ++y) {
        int x = 0;
        while (x < image.width) {
            if (image.Alpha(x, y) < kRegionAlphaThreshold) {
                ++x;
                // Here x is at a kept pixel, so the inner loop below advances at least once and no
                // run is empty.
                continue;
            }
            const int first = x;
            while (x < image.width && image.Alpha(x, y) >= kRegionAlphaThreshold) {
                ++x;
            }
            runs.push_back({y, first, x - 1});
        }
    }
    return runs;
}

cairo_region_t* BuildWindowRegion(const PngImage& image) {
    const std::vector<RegionRun> runs = AlphaRuns(image);
    std::vector<cairo_rectangle_int_t> rects;
    rects.reserve(runs.size());
    for (const RegionRun& run : runs) {
        // A run includes its last column, so the width needs the + 1: first 1 and last 2 make a
        // rectangle 2 wide.
        rects.push_back({run.first, run.y, run.last - run.first + 1, 1});
    }
    return cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
}
