// The filled part of the progress bar.
#include "ui/ProgressFill.h"

int ProgressFillWidth(int clientWidth, std::int32_t minimum, std::int32_t maximum,
                      std::int32_t position) {
    const double scale =
        static_cast<double>(clientWidth) / (static_cast<double>(maximum) - minimum);
    const double right = position * scale;
    // Negative or undefined (an empty range at position 0) fills nothing;
    // beyond the client area is clipped.
    if (!(right > 0)) {
        return 0;
    }
    return right >= clientWidth ? clientWidth : static_cast<int>(right);
}
