// Placeholder: filled in with posix_spawn.
#include "platform/Process.h"

namespace platform {

bool StartDetached(const std::vector<std::string>&) { return false; }
void RaiseOwnPriority() {}

}  // namespace platform
