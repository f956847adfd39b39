// The shared text routines: string table, bounded formatting, base64 and the
// code-set conversions (under UTF-8 and, where installed, GB18030 locales).
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/ScopedEnv.h"
#include "tests/support/ThreadLocale.h"
#include "util/Text.h"

namespace {

TEST(LoadAppString, KnownTextsAndMissingId) {
    EXPECT_EQ(LoadAppString(150), L"Varnholm");
    // An unknown id is no error for the caller, who gets an empty text.
    EXPECT_EQ(LoadAppString(9999), L"");
}

TEST(LoadAppString, LongTextIsCutTo99Characters) {
    const std::string long_url = "http://127.0.0.1:1/" + std::string(200, 'a');
    std::wstring text;
    {
        // Text 148 takes the value of KRN_PAGE_URL, so it has to be loaded inside this block,
        // while the variable is set. Of the 219 characters, 99 stay: the 19 of the address and 80
        // letters.
        testsupport::ScopedEnv url("KRN_PAGE_URL", long_url.c_str());
        text = LoadAppString(148);
    }
    EXPECT_EQ(text.size(), 99u);
    EXPECT_EQ(text.substr(0, 19), L"http://127.0.0.1:1/");
}

TEST(FormatToBuffer, CapacityRules) {
    wchar_t buf[8];
    // The filler tells a buffer left alone from one that was emptied.
    wmemset(buf, L'x', 8);
    EXPECT_EQ(FormatToBuffer(buf, 0, L"%s", L"abc"), kFormatInvalidArg);
    EXPECT_EQ(buf[0], L'x') << "capacity 0 leaves the buffer untouched";

    // Capacity counts the terminator, so 1 leaves room for nothing else and the buffer becomes
    // empty.
    EXPECT_EQ(FormatToBuffer(buf, 1, L"%s", L"abc"), kFormatInsufficientBuffer);
    EXPECT_STREQ(buf, L"");

    EXPECT_EQ(FormatToBuffer(buf, 8, L"%s", L"1234567"), kFormatOk);
    EXPECT_STREQ(buf, L"1234567");

    // Eight characters need nine places. The call reports failure, yet the buffer holds the first
    // seven, terminated.
    EXPECT_EQ(FormatToBuffer(buf, 8, L"%s", L"12345678"), kFormatInsufficientBuffer);
    EXPECT_STREQ(buf, L"1234567");

    wchar_t big[4] = L"zz";
    // 2147483648 is one more than a 32-bit signed int can hold. It is refused like capacity 0, but
    // here the buffer is emptied.
    EXPECT_EQ(FormatToBuffer(big, std::size_t{2147483648u}, L"%s", L"a"), kFormatInvalidArg);
    EXPECT_STREQ(big, L"");
}

TEST(FormatToBuffer, PercentSTakesWideTextAndOtherConversionsWork) {
    wchar_t buf[64];
    // In standard wide formatting %s expects narrow text; here it takes wide text, so callers pass
    // wchar_t strings without %ls.
    EXPECT_EQ(FormatToBuffer(buf, 64, L"%s/qor.exe", L"./qor"), kFormatOk);
    EXPECT_STREQ(buf, L"./qor/qor.exe");
    EXPECT_EQ(FormatToBuffer(buf, 64, L"%d%%-%5s|", -12, L"ab"), kFormatOk);
    EXPECT_STREQ(buf, L"-12%-   ab|");
    // FormatToString returns no status: capacity 4 quietly gives three characters.
    EXPECT_EQ(FormatToString(4, L"%s", L"abcdef"), L"abc");
}

TEST(FormatToBuffer, OnlyATooSmallScratchBufferIsRetried) {
    // A long result needs the scratch buffer to grow; a bad format (a lone
    // "%" at the end, as a directory cut after its "%" once gave) fails at
    // once instead of growing the buffer to its limit and passing as empty.
    const std::wstring long_text(5000, L'd');
    // The full result would have 5002 characters. Only the leading letters come back, so the cut
    // falls before "/x".
    EXPECT_EQ(FormatToString(kPathCapacity, L"%s/x", long_text.c_str()),
              long_text.substr(0, kPathCapacity - 1));
    wchar_t buf[16];
    wmemset(buf, L'x', 16);
    EXPECT_EQ(FormatToBuffer(buf, 16, L"/home/a%", L"KRNLaunch"), kFormatInvalidArg);
    EXPECT_STREQ(buf, L"");
    // Without a status, a bad format shows only as an empty text.
    EXPECT_EQ(FormatToString(16, L"/home/a%"), L"");
}

struct Base64Case {
    const char* plain;
    const char* encoded;
};

// One byte left over after the groups of three gives "==", two give "=", none gives no padding.
// The last two rows reach "/" and "+", the characters in which the standard alphabet differs from
// the URL-safe one.
TEST(Base64, Rfc4648Vectors) {
    const Base64Case cases[] = {
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
        {"\xfb\xff", "+/8="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Encode(c.plain), std::optional<std::string>(c.encoded)) << c.plain;
        EXPECT_EQ(Base64Decode(c.encoded), std::optional<std::string>(c.plain)) << c.encoded;
    }
}

// Empty input counts as absent, so an empty text does not survive a round trip.
TEST(Base64, EncodeGivesNoTextForEmptyOrAbsentInput) {
    EXPECT_EQ(Base64Encode(""), std::nullopt);
    EXPECT_EQ(Base64Encode(nullptr), std::nullopt);
}

TEST(Base64, DecodeRejectsMalformedText) {
    // Refused are empty text, lengths that are no multiple of four, padding anywhere but at the
    // end or too much of it, whitespace, bytes outside ASCII, and the URL-safe "-" and "_".
    const char* bad[] = {
        "",         "Zg=",        "Zm9",         "==Zg",     "Z=g=", "Zm=v", "Z===",
        "Zm9v Yg=", "Zm9v\tYmFy", "Zm9\xC3\xA9", "Zg==Zg==", "Zm9-", "Zm9_",
    };
    for (const char* text : bad) EXPECT_EQ(Base64Decode(text), std::nullopt) << text;
    EXPECT_EQ(Base64Decode(nullptr), std::nullopt);
}

// The call still succeeds: of the three decoded bytes only the first is returned, and the "b"
// after the zero is dropped.
TEST(Base64, DecodedZeroByteEndsTheText) {
    // "a\0b" encodes as YQBi.
    EXPECT_EQ(Base64Decode("YQBi"), std::optional<std::string>("a"));
}

TEST(Base64, RoundTripOfEveryNonZeroByte) {
    std::string all;
    // Zero is left out because Base64Encode reads its input up to the terminator. The counter is
    // an int, since an unsigned char would wrap before reaching 256.
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    // Starts at 1 because empty input gives no text. Steps of 17 go through all three remainders
    // of a division by three: 1, 18, 35.
    for (std::size_t n = 1; n <= all.size(); n += 17) {
        const std::string in = all.substr(0, n);
        const auto enc = Base64Encode(in.c_str());
        ASSERT_TRUE(enc);
        // Each started group of three bytes gives four characters: 1 byte gives 4, 18 give 24, 35
        // give 48.
        EXPECT_EQ(enc->size(), 4 * ((n + 2) / 3));
        EXPECT_EQ(Base64Decode(enc->c_str()), std::optional<std::string>(in));
    }
}

using testsupport::WithThreadLocale;

// Null gives no text from the first two conversions but an empty text from the other two, so
// callers of those cannot tell null from empty.
TEST(Conversions, AbsentInput) {
    EXPECT_EQ(AnsiToWide(static_cast<const char*>(nullptr)), std::nullopt);
    EXPECT_EQ(WideToAnsi(static_cast<const wchar_t*>(nullptr)), std::nullopt);
    EXPECT_EQ(WideToOem(nullptr), std::optional<std::string>(""));
    EXPECT_EQ(WideToUtf8(nullptr), std::optional<std::string>(""));
}

TEST(Conversions, Utf8Locale) {
    WithThreadLocale("C.UTF-8", [] {
        EXPECT_EQ(AnsiToWide("abc"), std::optional<std::wstring>(L"abc"));
        EXPECT_EQ(AnsiToWide("\xE4\xB8\x8B"), std::optional<std::wstring>(L"\u4e0b"));
        EXPECT_EQ(AnsiToWide("\xFF"), std::nullopt) << "invalid bytes give no text";
        EXPECT_EQ(WideToAnsi(L"caf\u00e9"), std::optional<std::string>("caf\xC3\xA9"));
        // Room is two bytes per character, terminator included: one three-byte
        // character fits (3 + 1 <= 4), two do not (6 + 1 > 6).
        EXPECT_EQ(WideToAnsi(L"\u4e0b"), std::optional<std::string>("\xE4\xB8\x8B"));
        EXPECT_EQ(WideToAnsi(L"\u4e0b\u8f7d"), std::nullopt);
        // The limit of two bytes per character does not hold here: the pair refused above comes
        // back in full, as six bytes.
        EXPECT_EQ(WideToUtf8(L"\u4e0b\u8f7d"),
                  std::optional<std::string>("\xE4\xB8\x8B\xE8\xBD\xBD"));
    });
}

TEST(Conversions, Gb18030Locale) {
    WithThreadLocale("zh_CN.GB18030", [] {
        // "下载" in GB18030 is CF C2 D4 D8.
        EXPECT_EQ(AnsiToWide("\xCF\xC2\xD4\xD8"), std::optional<std::wstring>(L"\u4e0b\u8f7d"));
        // The same pair fails under UTF-8 but fits here, as each character takes two bytes: 4 + 1
        // <= 6.
        EXPECT_EQ(WideToAnsi(L"\u4e0b\u8f7d"), std::optional<std::string>("\xCF\xC2\xD4\xD8"));
        EXPECT_EQ(WideToOem(L"\u4e0b"), std::optional<std::string>("\xCF\xC2"));
        // WideToUtf8 gives UTF-8 whatever the locale, while WideToOem follows the locale's code
        // set.
        EXPECT_EQ(WideToUtf8(L"\u4e0b"), std::optional<std::string>("\xE4\xB8\x8B"));
    });
}

TEST(Conversions, LocaleRefusesWhatItsCodeSetCannotShow) {
    WithThreadLocale("en_US.ISO-8859-1", [] {
        EXPECT_EQ(WideToAnsi(L"caf\u00e9"), std::optional<std::string>("caf\xE9"));
        // A character without a place in the code set fails the whole conversion; no substitute
        // such as "?" is put in.
        EXPECT_EQ(WideToAnsi(L"\u4e0b"), std::nullopt);
        EXPECT_EQ(WideToOem(L"\u4e0b"), std::nullopt);
    });
}

// With no locale set the narrow texts are UTF-8, as under C.UTF-8.
TEST(Conversions, CAndPosixLocalesReadUtf8) {
    for (const char* name : {"C", "POSIX"}) {
        SCOPED_TRACE(name);
        WithThreadLocale(name, [] {
            EXPECT_EQ(WideToAnsi(L"plain"), std::optional<std::string>("plain"));
            EXPECT_EQ(AnsiToWide("\xE4\xB8\x8B"), std::optional<std::wstring>(L"\u4e0b"));
            EXPECT_EQ(WideToAnsi(L"\u4e0b"), std::optional<std::string>("\xE4\xB8\x8B"));
            EXPECT_EQ(WideToOem(L"\u4e0b"), std::optional<std::string>("\xE4\xB8\x8B"));
            // CF opens a two-byte sequence in UTF-8, and the byte that must follow it is absent.
            EXPECT_EQ(AnsiToWide("\xCF"), std::nullopt) << "not UTF-8";
        });
    }
}

}  // namespace
