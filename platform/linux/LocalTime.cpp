// Local time on Linux: the reentrant localtime_r.
#include "platform/LocalTime.h"

namespace platform {

bool ToLocalTime(std::time_t t, std::tm& out) { return localtime_r(&t, &out) != nullptr; }

}  // namespace platform
