// Only one launcher runs at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class LauncherFront;

// The main window's title, which a later start looks for.
inline constexpr char kGameTitle[] = "Varnholm";

// The first test of start-up. When a window with the launcher's title is
// shown and another launcher holds the install directory's lock, brings that
// launcher's own window (the one its lock names, made by its process) to the
// front and ends the process with exit code 0. A window of that title while
// the lock is free is some other program's: the start goes on.
void EnsureSingleInstance(LauncherFront& front);

// The lock file of the directory the launcher works in (the install
// directory, or the start directory in its place); empty when there is none.
// Wide, and in the narrow form of the install directory's calls (UTF-8 on
// Windows).
std::wstring InstanceLockFile();
std::string InstanceLockPath();

// Takes the install directory's lock (call once the install directory is
// current). While another copy holds it, waits, raising that copy's window and
// ending with exit code 0 as soon as it shows, or going on once the lock is
// free (the other copy has ended its dialog or its run). The wait is bounded:
// when the holder's window stays out of reach (it shows on another display or
// in another session) or never comes, gives up and returns why; the caller
// logs it and ends with exit code 0.
std::optional<std::string> HoldInstanceLock(LauncherFront& front);

// Names the main window in the lock this process holds (nothing when it holds
// none), so a later copy raises exactly that window.
void PublishLauncherWindow(std::int64_t window);

// Gives the lock up once the dialog has ended, so a copy started during the
// shutdown runs instead of waiting for a window that will not come.
void ReleaseInstanceLock();
