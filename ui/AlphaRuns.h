// The window's shape as runs of pixels: every run whose straight alpha is at
// least 120 in the background picture. Toolkit-free; each front turns the
// runs into its own region.
#pragma once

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
