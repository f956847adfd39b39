// Names inside the install directory that the launcher and the uninstaller
// both know.
#pragma once

// The lock file every run of the launcher takes in its install directory; it
// stays after the run, and the removal script leaves it. The uninstaller
// works only in a directory that holds it.
inline constexpr wchar_t kInstanceLockFileName[] = L"KRNLaunch.lock";
