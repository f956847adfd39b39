// The install directory and the files the launcher puts in place: its own
// copy, the archive engine, the uninstaller, the desktop shortcut and the
// application-menu entry.
#pragma once

#include <string>
#include <vector>

struct ResourceModule;

// The archive engine as written from payload 141, relative to the install
// directory (the current directory once PrepareInstallDirectory has run).
inline constexpr wchar_t kEngineLibraryPath[] = L"./qor/7za.dll";
inline constexpr wchar_t kUninstallerPath[] = L"uninst.exe";

// The files the launcher keeps in the install directory (its copy, the
// engine and the name it is rewritten through, the logs, the uninstaller, the
// instance lock) as file-system bytes, relative ones from the install
// directory: a package never creates or replaces them, nor links to them.
std::vector<std::string> LauncherOwnedPaths();

void EnableDebugPrivilege();
// Registers the launcher's file name for the web view's modern document mode.
void SetBrowserEmulation();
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
// Copies the running launcher into the install directory unless it runs from
// there. A file of that name there is replaced (through a new file renamed
// over it) only when it is a launcher whose version block is older than this
// one's (app/LauncherVersion.h); anything else there stays.
void InstallLauncherCopy();

// The running launcher's file name, and its path inside the install directory:
// the directory, the system's separator, and text 149 formatted with the file name into 100
// characters (so a name is cut to 99). Empty when either part is unknown.
std::wstring LauncherFileName();
std::wstring InstalledLauncherPath();

// Makes "./qor/7za.dll" the engine the launcher carries, byte for byte:
// anything else there (a file from the network, a link) is replaced before the
// engine is loaded. True when the file is the carried engine afterwards.
bool RefreshEnginePayload();

// Puts the game into the desktop's application menu: the icon (resource 160)
// into the user's icon theme and a menu entry that starts the installed
// launcher, each only when missing. Nothing without a known data directory.
void InstallMenuEntry();

// Writes the archive engine and the uninstaller into the install directory
// when missing; with the engine, the desktop shortcut and the menu entry. An
// engine that is there is made the launcher's own again. `from` is the
// command line's source, for the shortcut's log line. Always true.
bool InstallPayloads(const std::string& from);
// Puts the game's shortcut on the user's desktop unless one is there. Always
// true: failures are ignored.
bool CreateDesktopShortcut(const std::string& from);

// Writes resource `id` of `type` from `module` to `path`. True only when the
// whole resource was written; a partly written file stays.
bool WriteResourceToFile(const std::wstring& path, unsigned id, const ResourceModule& module,
                         const std::wstring& type);
