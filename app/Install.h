// The install directory and the files the launcher puts in place: its own
// copy, the archive engine, the uninstaller, the desktop shortcut and the
// application-menu entry.
#pragma once

#include <string>
#include <vector>

#include "app/DirectoryTrust.h"
#include "util/InstallLayout.h"

struct ResourceModule;

// The files the launcher keeps in the install directory: its fixed places
// (FixedOwnedPlaces, relative to the install directory) and its own copy, as
// narrow paths. A package never creates or replaces them, nor links to them.
std::vector<std::string> LauncherOwnedPaths();

void EnableDebugPrivilege();
// Registers the launcher's file name for the web view's modern document mode.
void SetBrowserEmulation();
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
