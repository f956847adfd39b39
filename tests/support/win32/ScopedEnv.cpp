// Environment variables with the C runtime's _putenv_s, which getenv reads
// (an empty value removes the variable).
#include "tests/support/ScopedEnv.h"

#include <cstdlib>

namespace testsupport {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) { _putenv_s(name, value); }

ScopedEnv::~ScopedEnv() { _putenv_s(name_, ""); }

}  // namespace testsupport
