// Sets an environment variable for a test's scope and restores its absence
// afterwards (the tests only set variables the test machine leaves unset).
#pragma once

namespace testsupport {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
};

}  // namespace testsupport
