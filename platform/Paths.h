// Files and directories of the platform: the running program, the current
// directory, the user's desktop. Narrow paths follow the one rule of
// platform/CodePage.h (UTF-8 on both systems).
#pragma once

#include <optional>
#include <string>

namespace platform {

// Full path and file name of the running executable.
std::wstring ExecutablePath();
std::string ExecutablePathBytes();
// The running executable's file name alone, without its directory (cut at
// the system's own separators).
std::wstring ExecutableFileName();

// The current directory as wide text, and as its narrow path.
std::wstring CurrentDirectory();
std::string CurrentDirectoryBytes();

// The home directory of the user running the launcher, from the system's
// user database (not the environment); empty when unknown.
std::string UserHomeDirectory();

// The real path of the existing directory `path`: absolute, with every link,
// "." and ".." resolved. Empty when it cannot be resolved or is no directory.
std::string RealDirectoryPath(const std::string& path);

// Creates `path` with its missing parents, none of them writable by group or
// others whatever the umask; true when it is a directory afterwards.
bool CreatePrivateDirectoryTree(const std::string& path);

// Why a directory must not be trusted with the launcher's files; nothing when
// it is fine. On Linux `path` is a real path (RealDirectoryPath) and every
// folder from the root down is looked at: each is owned by root or the user
// and writable by nobody else (a group that is the owner's private group,
// named after the owner with nobody else in it, shares nothing), except a
// sticky folder whose next folder is the user's own; the directory itself is
// the user's and shared with nobody; a folder that cannot be examined is
// refused. On Windows the directory's access list: owned by the user, the
// Administrators or the system, and no write right for anyone else (nothing
// when it cannot be read).
std::optional<std::string> UntrustedDirectoryReason(const std::string& path);
// Takes group and other write permission away from a directory.
void RemoveSharedWrite(const std::string& path);

// The install directory and its lock by wide name: the install directory
// travels as wide text from the setting to the system's file calls. On Linux
// these are the forms above with the name's UTF-8 bytes.
std::optional<std::string> UntrustedDirectoryReason(const std::wstring& path);
void RemoveSharedWrite(const std::wstring& path);

// The install directory when no setting names one: "C:\Games\kestrel52\qor"
// on Windows; on Linux "<home>/Games/kestrel52/qor", where <home> is $HOME
// or, without it, the user database's home directory (empty when neither is
// known: a shared directory such as /tmp is never a fallback).
std::wstring DefaultInstallDirectory();
// The environment variable `name` as wide text: nothing when it is not set
// or empty, empty text when it is set but not text of this system.
std::optional<std::wstring> EnvironmentText(const char* name);
// Whether `c` separates the steps of a path on this system ("/" on Linux,
// "\" and "/" on Windows).
bool IsPathSeparator(wchar_t c);
// A path in its narrow form; empty when it has none.
std::string NarrowPath(const std::wstring& path);
// `name` in the directory `dir`, joined by the system's own separator ("/" on
// Linux, "\" on Windows, none added after one that ends `dir`): the form of a
// path handed to the system, which may keep it (a shortcut's target).
std::wstring JoinPath(const std::wstring& dir, const std::wstring& name);

}  // namespace platform

namespace platform {

// The user's desktop directory (no trailing separator); empty when unknown.
std::wstring DesktopDirectory();

// The user's data directory for menu entries and icons: XDG_DATA_HOME when it
// is absolute, else $HOME/.local/share (no trailing separator); empty when
// neither is known.
std::wstring DataHomeDirectory();

}  // namespace platform
