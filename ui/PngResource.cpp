// PNG pictures from the program's resources, on every system.
#include "ui/PngImage.h"

#include "util/Resources.h"

bool LoadPngResource(PngImage* image, unsigned id) {
    if (image == nullptr) {
        return false;
    }
    image->Destroy();
    const auto bytes = AppResourceModule().FindFile(id, "PNG");
    if (!bytes) {
        return false;
    }
    DecodePng(*bytes, *image);
    return true;
}
