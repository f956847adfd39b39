// Only one launcher runs at a time.
#pragma once

#include <string>

// When a launcher window is already shown, brings it to the front and ends
// the process with exit code 0. Otherwise returns.
void EnsureSingleInstance();

// The install directory's lock file.
std::string InstanceLockPath();

// Takes the install directory's lock for the whole run (call once the install
// directory is current). A second copy that cannot take it raises the first
// copy's window when it appears and ends with exit code 0.
void HoldInstanceLock();
