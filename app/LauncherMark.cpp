// Puts the launcher's mark and version block into its executable (linked into KRNLaunch only).
#include "util/LauncherMark.h"
#include "BuildSettings.h"

// Kept by the linker although nothing reads it: the uninstaller looks for the
// mark's bytes in the file, not for this symbol.
extern "C" [[gnu::used]] const char* const krn_launcher_mark = kLauncherMark;

// The version block beside it: a later start of another build reads it from
// the installed copy to decide whether to replace that copy.
extern "C" [[gnu::used]] const char* const krn_launcher_version =
    build_settings::kLauncherVersionBlock;
