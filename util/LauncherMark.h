// The mark that the launcher's executable carries, so the uninstaller can
// tell a copy of the launcher from other files whatever its name (the install
// step keeps the name the launcher was started under).
#pragma once

inline constexpr char kLauncherMark[] = "KRNLaunch:launcher-image:3f9d2c71e8a4";
