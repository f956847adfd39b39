// The install directory and the files the launcher puts in place: its own
// copy, the archive engine, the uninstaller and the desktop shortcut.
#pragma once

#include <string>

struct ResourceModule;

void EnableDebugPrivilege();
void SetBrowserEmulation();
void PrepareInstallDirectory();
void InstallLauncherCopy();

// Writes resource `id` of `type` from `module` to `path`. True only when the
// whole resource was written; a partly written file stays.
bool WriteResourceToFile(const std::wstring& path, unsigned id, const ResourceModule& module,
                         const std::wstring& type);
