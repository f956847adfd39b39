// Puts the launcher's mark into its executable (linked into KRNLaunch only).
#include "util/LauncherMark.h"

// Kept by the linker although nothing reads it: the uninstaller looks for the
// mark's bytes in the file, not for this symbol.
extern "C" [[gnu::used]] const char* const krn_launcher_mark = kLauncherMark;
