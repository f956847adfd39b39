// Conversions between wide text and the ANSI, OEM and UTF-8 code pages.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <thread>

#include "platform/CodePage.h"

namespace {

struct Sample {
    std::wstring wide;
    std::string bytes;
};

TEST(CodePage, Utf8RoundTripsEveryPlane) {
    const Sample cases[] = {
        {L"", ""},
        {L"Varnholm", "Varnholm"},
        {L"Gr\u00f6\u00dfe",
         "Gr\xc3\xb6\xc3\x9f"
         "e"},
        {L"\u6e38\u620f\u6b63\u5728\u4e0b\u8f7d",
         "\xe6\xb8\xb8\xe6\x88\x8f\xe6\xad\xa3\xe5\x9c\xa8\xe4\xb8\x8b\xe8\xbd\xbd"},
        {L"\U0001F3AE", "\xf0\x9f\x8e\xae"},  // a surrogate pair in UTF-16
        {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Sample& c : cases) {
        EXPECT_EQ(platform::WideToUtf8(c.wide), c.bytes);
        EXPECT_EQ(platform::Utf8ToWide(c.bytes), c.wide);
    }
}

TEST(CodePage, BrokenTextGivesNothing) {
    for (const std::string bad : {"\xff", "\xc3", "\xe6\xb8", "\xed\xa0\x80", "\xc0\xaf"}) {
        EXPECT_EQ(platform::Utf8ToWide(bad), std::nullopt) << testing::PrintToString(bad);
    }
    EXPECT_EQ(platform::WideToUtf8(std::wstring(1, wchar_t(0xD83C))), std::nullopt);
    EXPECT_EQ(platform::WideToUtf8(std::wstring(1, wchar_t(0xDF6E)) + L"x"), std::nullopt);
}

// Runs `f` on a thread of its own whose locale is `lcid`.
template <typename F>
void OnThreadWithLocale(LCID lcid, F f) {
    std::thread([&] {
        ASSERT_TRUE(SetThreadLocale(lcid));
        f();
    }).join();
}

TEST(CodePage, ThreadCodePageFollowsTheThreadsLocale) {
    struct Case {
        LCID locale;
        Sample sample;
        std::wstring foreign;  // a character this code page lacks
    };
    const Case cases[] = {
        {MAKELCID(0x0804, SORT_DEFAULT), {L"\u4e2d\u6587", "\xd6\xd0\xce\xc4"}, L"\uD55C"},
        {MAKELCID(0x0419, SORT_DEFAULT),
         {L"\u0416\u0438\u0437\u043d\u044c", "\xc6\xe8\xe7\xed\xfc"},
         L"\u4e2d"},
        {MAKELCID(0x0407, SORT_DEFAULT),
         {L"Gr\u00f6\u00dfe",
          "Gr\xf6\xdf"
          "e"},
         L"\u4e2d"},
    };
    for (const Case& c : cases) {
        OnThreadWithLocale(c.locale, [&] {
            EXPECT_EQ(platform::WideToThreadCodePage(c.sample.wide), c.sample.bytes) << c.locale;
            EXPECT_EQ(platform::ThreadCodePageToWide(c.sample.bytes), c.sample.wide) << c.locale;
            // Never a silent "?" in place of what the code page cannot hold.
            EXPECT_EQ(platform::WideToThreadCodePage(c.foreign), std::nullopt) << c.locale;
        });
    }
}

TEST(CodePage, GbkLeadByteWithoutTrailByteGivesNothing) {
    OnThreadWithLocale(MAKELCID(0x0804, SORT_DEFAULT),
                       [] { EXPECT_EQ(platform::ThreadCodePageToWide("\xd6"), std::nullopt); });
}

TEST(CodePage, OemCodePageIsTheConsoles) {
    // What one character becomes in the OEM code pages a machine may have.
    const std::map<UINT, Sample> known = {
        {437, {L"\u00e9\u2591", "\x82\xb0"}},
        {850, {L"\u00e9\u2591", "\x82\xb0"}},
        {866, {L"\u0416\u2591", "\x86\xb0"}},
        {936, {L"\u4e2d", "\xd6\xd0"}},
    };
    const auto found = known.find(GetOEMCP());
    if (found == known.end()) GTEST_SKIP() << "OEM code page " << GetOEMCP() << " not in the table";
    EXPECT_EQ(platform::WideToOemCodePage(found->second.wide), found->second.bytes);
    EXPECT_EQ(platform::WideToOemCodePage(L"\U0001F3AE"), std::nullopt);
}

}  // namespace
