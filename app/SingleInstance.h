// Only one launcher runs at a time.
#pragma once

#include <string>

class LauncherFront;

// The main window's title, which a later start looks for.
inline constexpr char kGameTitle[] = "Varnholm";

// The first test of start-up. When a window with the launcher's title is
// shown and another launcher holds the install directory's lock, brings that
// launcher's window to the front and ends the process with exit code 0. A
// window of that title while the lock is free is some other program's: the
// start goes on.
void EnsureSingleInstance(LauncherFront& front);

// The install directory's lock file; empty when no install directory is known.
// Wide, and in the program's narrow form.
std::wstring InstanceLockFile();
std::string InstanceLockPath();

// Takes the install directory's lock (call once the install directory is
// current). While another copy holds it, waits, raising that copy's window and
// ending with exit code 0 as soon as it shows, or going on once the lock is
// free (the other copy has ended its dialog or its run).
void HoldInstanceLock(LauncherFront& front);

// Gives the lock up once the dialog has ended, so a copy started during the
// shutdown runs instead of waiting for a window that will not come.
void ReleaseInstanceLock();
