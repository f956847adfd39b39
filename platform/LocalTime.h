// The local calendar time of a moment, safe to call from any thread.
#pragma once

#include <ctime>

namespace platform {

// Fills `out` with the local time of `t`; false when the system cannot
// express it.
bool ToLocalTime(std::time_t t, std::tm& out);

}  // namespace platform
