// The window's shape: every run of pixels whose straight alpha is at least
// 120 in the background picture.
#pragma once

#include <cairo.h>

#include <vector>

#include "ui/PngImage.h"

inline constexpr int kRegionAlphaThreshold = 120;

// One row's maximal run of kept pixels: columns first .. last inclusive.
struct RegionRun {
    int y;
    int first;
    int last;
};

std::vector<RegionRun> AlphaRuns(const PngImage& image);

// The union of the runs as 1-pixel-high rectangles; empty for an empty image.
// The caller owns the result (cairo_region_destroy).
cairo_region_t* BuildWindowRegion(const PngImage& image);
