// The names under which the game appears to the desktop: the application-menu
// entry and the icon in the user's icon theme that the launcher installs, the
// same ones the uninstaller removes and the system package ships.
#pragma once

// Desktop entry id (file "<id>.desktop") and icon-theme name (file "<id>.png").
inline constexpr char kDesktopId[] = "com.kestrel52.Varnholm";
inline constexpr wchar_t kDesktopIdWide[] = L"com.kestrel52.Varnholm";
