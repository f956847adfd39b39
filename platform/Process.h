// Starting other programs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Starts `argv[0]` with `argv` in the current directory, without a shell, and
// does not wait for it (the child is not left as a zombie). The child gets
// standard input, output and error and no other descriptor of this process.
// False when the program could not be started.
bool StartDetached(const std::vector<std::string>& argv);

// Runs `argv[0]` (looked up on PATH) with `argv` in the current directory,
// without a shell and with its output discarded, and waits up to `limit_ms`
// for it. Its exit status; nothing when it could not be started, ended by a
// signal, or was still running at the limit (it is then killed).
std::optional<int> RunAndWait(const std::vector<std::string>& argv, int limit_ms);

// Whether `program` can be started: a path (one with a separator) to an
// executable file, or a name found on PATH.
bool ProgramAvailable(const std::string& program);

// Whether a Windows program needs a runner (such as Wine) to start here.
bool WindowsProgramsNeedARunner();

// Raises the calling process's and thread's scheduling priority as far as the
// platform allows an unprivileged process; failures are ignored.
void RaiseOwnPriority();

}  // namespace platform
