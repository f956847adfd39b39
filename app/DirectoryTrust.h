// Directory trust: which directory the launcher works in. The install
// directory is used only when nobody but the user (and the system) can change
// it or a folder above it; otherwise the start directory, under the same
// rule; with neither, the launcher stops before it writes anything.
#pragma once

#include <string>
#include <vector>

// Creates the install directory when missing (no folder it makes is writable
// by group or others), resolves it to its real path once and makes that
// current, unless the directory or a folder above it is one another user can
// change (platform::UntrustedDirectoryReason): then it is refused. Without a
// usable install directory the launcher stays in the directory it was started
// in, which must pass the same check (WorkDirectoryTrusted).
void PrepareInstallDirectory();
// The real path of the install directory in use; empty before
// PrepareInstallDirectory, and when it is refused or cannot be used. The
// launcher's own files (its copy, the engine, the uninstaller, the shortcut)
// are written only when it is not empty.
std::string InstallDirectory();
// The real path of the configured install directory when it exists and would
// be used; empty otherwise. Creates, changes and remembers nothing.
std::string TrustedInstallDirectory();
// The real path of the directory the launcher works in: the install
// directory in use, else the start directory when it passed the check;
// empty before PrepareInstallDirectory and when there is none.
std::string WorkDirectory();
// Before PrepareInstallDirectory: where this start would work, as far as can
// be told without creating anything: TrustedInstallDirectory, else the
// current directory's real path when it passes the check; empty otherwise.
std::string LikelyWorkDirectory();
bool InstallDirectoryRefused();
// False when the launcher has no directory to work in: no usable install
// directory and a start directory that fails the check as well. It must stop
// then, before it writes anything.
bool WorkDirectoryTrusted();
// "install dir refused:<dir> is <reason>" (with the real path in brackets when
// it differs) and "start dir refused:<dir> is <reason>", as they apply.
std::vector<std::string> WorkDirectoryRefusals();
// Logs the refusal, if any (logging starts after the install directory).
void LogInstallDirectoryRefusal();
