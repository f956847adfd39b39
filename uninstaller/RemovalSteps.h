// The uninstaller's steps whose form depends on the system: one file per
// system implements them (posix/, win32/); Uninstaller.cpp runs them in
// their fixed order.
#pragma once

#include <optional>
#include <string>

namespace uninstaller {

// Makes the directory holding this executable the current one, since the
// script removes files relative to it. False when it cannot.
bool EnterOwnDirectory();

// Tells the shell that file associations changed (nothing to tell elsewhere).
void NotifyAssociationsChanged();

// Writes the removal script into the current directory: the one for the
// desktop folder when it is known, the fallback otherwise. Never into a file
// that was there: whatever has the script's name is removed first (a link
// itself, not what it names) and the script goes into a file created
// exclusively. False, with a line on standard error, when it cannot; nothing
// may be started then.
bool WriteRemovalScript(const std::optional<std::wstring>& desktopFolder);

// Tells the shell that this executable is about to be deleted.
void NotifyOwnExecutableDeleted();

// Starts the script, hidden and detached, in the current directory: only
// the file WriteRemovalScript made (false, with a line on standard error,
// when its name no longer leads to that file).
bool StartRemovalScript();

}  // namespace uninstaller
