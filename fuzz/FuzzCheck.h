// The one way a fuzz target reports a broken property: a message and abort,
// which libFuzzer records as a crash with its input.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}
