// Process privileges the launcher asks for at start-up.
#pragma once

namespace platform {

// Lets the process inspect and debug other processes, where the platform
// grants that by a privilege. False when not granted or not applicable.
bool EnableDebugging();

}  // namespace platform
