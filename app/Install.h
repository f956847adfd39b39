// The install directory and the files the launcher puts in place: its own
// copy, the archive engine, the uninstaller, the desktop shortcut and the
// application-menu entry.
#pragma once

#include <string>

struct ResourceModule;

// The archive engine as written from payload 141, relative to the install
// directory (the current directory once PrepareInstallDirectory has run).
inline constexpr wchar_t kEngineLibraryPath[] = L"./qor/7za.dll";
inline constexpr wchar_t kUninstallerPath[] = L"uninst.exe";

void EnableDebugPrivilege();
// Registers the launcher's file name for the web view's modern document mode.
void SetBrowserEmulation();
// Creates the install directory when missing and makes it current.
void PrepareInstallDirectory();
// Copies the running launcher into the install directory unless it runs from
// there or a file of that name is there already.
void InstallLauncherCopy();

// The running launcher's file name, and its path inside the install directory
// (text 149 formatted into 100 characters, so cut to 99).
std::wstring LauncherFileName();
std::wstring InstalledLauncherPath();

// Puts the game into the desktop's application menu: the icon (resource 160)
// into the user's icon theme and a menu entry that starts the installed
// launcher, each only when missing. Nothing without a known data directory.
void InstallMenuEntry();

// Writes resource `id` of `type` from `module` to `path`. True only when the
// whole resource was written; a partly written file stays.
bool WriteResourceToFile(const std::wstring& path, unsigned id, const ResourceModule& module,
                         const std::wstring& type);
