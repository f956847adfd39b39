// Starting other programs.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Starts `argv[0]` with `argv` in the current directory, without a shell, and
// does not wait for it (the child is not left as a zombie). The child gets
// standard input, output and error and no other descriptor of this process.
// False when the program could not be started.
bool StartDetached(const std::vector<std::string>& argv);

// Raises the calling process's and thread's scheduling priority as far as the
// platform allows an unprivileged process; failures are ignored.
void RaiseOwnPriority();

}  // namespace platform
