// Local time on Windows: the C runtime's localtime_s, which writes into the
// caller's buffer (its localtime shares one per thread).
#include "platform/LocalTime.h"

namespace platform {

bool ToLocalTime(std::time_t t, std::tm& out) { return localtime_s(&out, &t) == 0; }

}  // namespace platform
