// Thread locales with newlocale and uselocale.
#include "tests/support/ThreadLocale.h"

#include <locale.h>

namespace testsupport {

ScopedThreadLocale::ScopedThreadLocale(const char* name) {
    locale_t loc = newlocale(LC_ALL_MASK, name, nullptr);
    if (loc == nullptr) return;
    locale_ = loc;
    // uselocale returns the locale in force until now, which the destructor needs.
    previous_ = uselocale(loc);
}

ScopedThreadLocale::~ScopedThreadLocale() {
    if (locale_ == nullptr) return;
    // The thread must leave the locale before freelocale, since a locale in use may not be freed.
    uselocale(static_cast<locale_t>(previous_));
    freelocale(static_cast<locale_t>(locale_));
}

}  // namespace testsupport
