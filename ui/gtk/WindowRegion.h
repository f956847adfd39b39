// The window's shape as a cairo region, from the background picture's alpha.
#pragma once

#include <cairo.h>

#include "ui/AlphaRuns.h"
#include "ui/PngImage.h"

// The union of the runs as 1-pixel-high rectangles; empty for an empty image.
// The caller owns the result (cairo_region_destroy).
cairo_region_t* BuildWindowRegion(const PngImage& image);
