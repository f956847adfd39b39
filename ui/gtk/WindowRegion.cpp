// The window region for GTK: the alpha runs as cairo rectangles.
#include "ui/gtk/WindowRegion.h"

cairo_region_t* BuildWindowRegion(const PngImage& image) {
    const std::vector<RegionRun> runs = AlphaRuns(image);
    std::vector<cairo_rectangle_int_t> rects;
    rects.reserve(runs.size());
    for (const RegionRun& run : runs) {
        rects.push_back({run.first, run.y, run.last - run.first + 1, 1});
    }
    return cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
}
