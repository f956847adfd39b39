// Runs a piece of a test in a named locale on the calling thread, for the
// text conversions that follow the thread's code set.
#pragma once

#include <gtest/gtest.h>

namespace testsupport {

// Switches the calling thread to locale `name` for its lifetime; ok() is
// false when the system has no such locale or no per-thread locales.
class ScopedThreadLocale {
public:
    explicit ScopedThreadLocale(const char* name);
    ~ScopedThreadLocale();
    ScopedThreadLocale(const ScopedThreadLocale&) = delete;
    ScopedThreadLocale& operator=(const ScopedThreadLocale&) = delete;
    bool ok() const { return locale_ != nullptr; }

private:
    void* locale_ = nullptr;
    void* previous_ = nullptr;
};

// Runs `body` with the calling thread switched to locale `name`; skips the
// test when that locale is not available.
template <typename F>
void WithThreadLocale(const char* name, F body) {
    ScopedThreadLocale locale(name);
    if (!locale.ok()) GTEST_SKIP() << name << " is not available as a thread locale";
    body();
}

}  // namespace testsupport
