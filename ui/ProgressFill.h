// The progress bar's arithmetic, shared by every front.
#pragma once

#include <cstdint>

// Width in pixels of the filled part of a bar `clientWidth` wide.
int ProgressFillWidth(int clientWidth, std::int32_t minimum, std::int32_t maximum,
                      std::int32_t position);
