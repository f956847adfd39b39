// Placeholder: filled in with the XDG desktop directory lookup.
#include "platform/Paths.h"

namespace platform {

std::wstring DesktopDirectory() { return {}; }

}  // namespace platform
