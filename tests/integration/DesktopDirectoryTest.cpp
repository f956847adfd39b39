// The desktop directory as the user's XDG settings name it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/Paths.h"
#include "tests/support/TestSupport.h"

namespace {

struct Case {
    const char* userDirs;  // nullptr: no user-dirs.dirs file
    // Wide, like the string DesktopDirectory() returns.
    const wchar_t* expected;
};

TEST(DesktopDirectory, FollowsUserDirsElseHomeDesktop) {
    // A value counts if it is absolute or starts with "$HOME/"; "$HOMEWORK" and "relative/desk"
    // fall back to Desktop. A trailing slash is dropped, the last assignment wins ("$HOME/b" over
    // "$HOME/a"), and a missing closing quote voids the line. The bytes E6 A1 8C E9 9D A2 are
    // UTF-8 for U+684C U+9762.
    const Case cases[] = {
        {nullptr, L"/home/p/Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", L"/home/p/Schreibtisch"},
        {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\n  XDG_DESKTOP_DIR=\"/data/desk/\"\n",
         L"/data/desk"},
        {"XDG_DESKTOP_DIR=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"$HOME/b\"\n", L"/home/p/b"},
        {"XDG_DESKTOP_DIR=\"$HOME/\"\n", L"/home/p"},
        {"XDG_DESKTOP_DIR=\"relative/desk\"\n", L"/home/p/Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOMEWORK\"\n", L"/home/p/Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOME/\xE6\xA1\x8C\xE9\x9D\xA2\"\n", L"/home/p/\u684c\u9762"},
        {"XDG_DESKTOP_DIR=\"$HOME/unterminated\n", L"/home/p/Desktop"},
    };
    // The environment belongs to the whole process, so each case sets both variables anew.
    for (const Case& c : cases) {
        testsupport::TempDir config;
        setenv("HOME", "/home/p", 1);
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        if (c.userDirs != nullptr)
            testsupport::WriteFile(config.path() / "user-dirs.dirs", c.userDirs);
        EXPECT_EQ(platform::DesktopDirectory(), c.expected) << (c.userDirs ? c.userDirs : "<none>");
    }
}

TEST(DesktopDirectory, ConfigUnderHomeAndNothingWithoutHome) {
    testsupport::TempDir home;
    std::filesystem::create_directories(home.path() / ".config");
    testsupport::WriteFile(home.path() / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/D\"\n");
    setenv("HOME", home.path().c_str(), 1);
    // The test above leaves this variable set to a directory that is gone by now. Unset, it makes
    // the lookup go to .config below HOME.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::DesktopDirectory(), (home.path() / "D").wstring());

    // With neither variable there is no place to look, and the answer is an empty string, not a
    // guess.
    unsetenv("HOME");
    EXPECT_EQ(platform::DesktopDirectory(), L"");
}

TEST(DataHomeDirectory, AbsoluteXdgDataHomeElseHomeLocalShare) {
    const struct {
        const char* home;      // nullptr: unset
        const char* dataHome;  // nullptr: unset
        const wchar_t* expected;
    } cases[] = {
        {"/home/p", nullptr, L"/home/p/.local/share"},
        {"/home/p", "/srv/data/", L"/srv/data"},
        {"/home/p", "", L"/home/p/.local/share"},
        {"/home/p", "relative/data", L"/home/p/.local/share"},
        {nullptr, "/srv/data", L"/srv/data"},
        {nullptr, nullptr, L""},
    };
    // An empty or relative XDG_DATA_HOME counts as unset, so the answer comes from HOME. An
    // absolute one is enough by itself, even without HOME.
    for (const auto& c : cases) {
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        c.dataHome ? setenv("XDG_DATA_HOME", c.dataHome, 1) : unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(platform::DataHomeDirectory(), c.expected)
            << (c.home ? c.home : "<no HOME>") << " " << (c.dataHome ? c.dataHome : "<unset>");
    }
    // Keeps the value from reaching tests that run later in this process.
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
