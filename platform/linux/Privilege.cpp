// Linux has no privilege to switch on: the launcher runs as the user.
#include "platform/Privilege.h"

namespace platform {

bool EnableDebugging() { return false; }

}  // namespace platform
