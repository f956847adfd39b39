/* Placeholder: filled in with the libarchive extraction. */
#include "ArchiveEngine.h"

int krn_engine_version(void) { return 1; }
