// Environment variables with setenv and unsetenv.
#include "tests/support/ScopedEnv.h"

#include <cstdlib>

namespace testsupport {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }

ScopedEnv::~ScopedEnv() { unsetenv(name_); }

}  // namespace testsupport
