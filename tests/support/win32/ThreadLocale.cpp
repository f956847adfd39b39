// A Windows thread has no locale of its own for text conversions of this
// kind: its ANSI and OEM code pages are the system's, so a named locale is
// never available and the tests that need one are skipped.
#include "tests/support/ThreadLocale.h"

namespace testsupport {

ScopedThreadLocale::ScopedThreadLocale(const char* /*name*/) {}

ScopedThreadLocale::~ScopedThreadLocale() = default;

}  // namespace testsupport
