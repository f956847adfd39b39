// Another program's top-level window found by its exact title, and raised
// only when it belongs to the process asked for.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "HostWindow.h"
#include "platform/CodePage.h"
#include "platform/WindowFinder.h"

namespace {

using testsupport::HostWindow;

// Outside ASCII on purpose: titles travel as UTF-8 through the seam.
const std::wstring kTitle = L"Varnholm \u6d4b\u8bd5 " + std::to_wstring(GetCurrentProcessId());

std::string Utf8(const std::wstring& text) { return platform::WideToUtf8(text).value(); }

TEST(WindowFinder, OnlyTheExactTitleIsFound) {
    HostWindow host(kTitle, false);
    ASSERT_NE(host.window(), nullptr);
    struct Case {
        std::wstring title;
        bool found;
    };
    std::wstring upper = kTitle;
    upper[1] = L'A';
    const Case cases[] = {
        {kTitle, true},
        {upper, false},  // the system's own search ignores case
        {kTitle.substr(0, kTitle.size() - 1), false},
        {kTitle + L" ", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::WindowWithTitleExists(Utf8(c.title)), c.found) << Utf8(c.title);
    }
}

TEST(WindowFinder, RaisedOnlyForItsOwnerProcess) {
    // Two programs with windows of the same title: the owner decides.
    HostWindow first(kTitle, true);
    HostWindow second(kTitle, true);
    ASSERT_NE(first.window(), nullptr);
    ASSERT_NE(second.window(), nullptr);
    ASSERT_TRUE(IsIconic(first.window()) && IsIconic(second.window()));

    EXPECT_FALSE(platform::RaiseWindowByTitle(Utf8(kTitle), GetCurrentProcessId()));
    EXPECT_TRUE(IsIconic(first.window()) && IsIconic(second.window()))
        << "a window of another process was touched";

    EXPECT_TRUE(platform::RaiseWindowByTitle(Utf8(kTitle), static_cast<long>(second.pid())));
    EXPECT_FALSE(IsIconic(second.window()));
    EXPECT_TRUE(IsWindowVisible(second.window()));
    EXPECT_EQ(GetForegroundWindow(), second.window());
    EXPECT_TRUE(IsIconic(first.window()));

    EXPECT_TRUE(platform::RaiseWindowByTitle(Utf8(kTitle), static_cast<long>(first.pid())));
    EXPECT_FALSE(IsIconic(first.window()));
    EXPECT_EQ(GetForegroundWindow(), first.window());
}

TEST(WindowFinder, ANamedWindowIsRaisedOnlyWhenItsProcessMadeIt) {
    HostWindow host(kTitle, true);
    HostWindow other(kTitle, true);
    ASSERT_NE(host.window(), nullptr);
    ASSERT_NE(other.window(), nullptr);
    const auto id = [](HWND window) {
        return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(window));
    };
    const long pid = static_cast<long>(host.pid());
    // Another process's window of the same title, a wrong title, no window.
    EXPECT_FALSE(platform::RaiseOwnedWindow(id(other.window()), Utf8(kTitle), pid));
    EXPECT_FALSE(platform::RaiseOwnedWindow(id(host.window()), Utf8(kTitle + L"?"), pid));
    EXPECT_FALSE(platform::RaiseOwnedWindow(0, Utf8(kTitle), pid));
    EXPECT_TRUE(IsIconic(host.window()) && IsIconic(other.window()));

    EXPECT_TRUE(platform::RaiseOwnedWindow(id(host.window()), Utf8(kTitle), pid));
    EXPECT_FALSE(IsIconic(host.window()));
    EXPECT_EQ(GetForegroundWindow(), host.window());
    EXPECT_TRUE(IsIconic(other.window()));
}

TEST(WindowFinder, RaisingWithoutAnOwnerRestoresTheWindow) {
    HostWindow host(kTitle, true);
    ASSERT_NE(host.window(), nullptr);
    ASSERT_TRUE(IsIconic(host.window()));
    EXPECT_TRUE(platform::RaiseWindowByTitle(Utf8(kTitle)));
    EXPECT_FALSE(IsIconic(host.window()));
    EXPECT_FALSE(platform::RaiseWindowByTitle(Utf8(kTitle + L"?")));
}

// The raise puts the window into the topmost band and back, so it comes
// above every other window even when the foreground is refused; it is not
// left topmost.
TEST(WindowFinder, RaisePassesThroughTheTopmostBandAndLeavesIt) {
    HostWindow host(kTitle, false);
    ASSERT_NE(host.window(), nullptr);
    ASSERT_FALSE(host.WasTopmost());
    EXPECT_TRUE(platform::RaiseWindowByTitle(Utf8(kTitle), static_cast<long>(host.pid())));
    EXPECT_TRUE(host.WasTopmost());
    EXPECT_EQ(GetWindowLongW(host.window(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

}  // namespace
