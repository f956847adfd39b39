// The game's command line and the login argument's conversion chain that
// AppLogin builds before it starts the game.
#include <gtest/gtest.h>

#include "app/GameCommandLine.h"
#include "platform/CommandLine.h"
#include "tests/support/ThreadLocale.h"

namespace {

using testsupport::WithThreadLocale;

struct LoginCase {
    const char* locale;
    const wchar_t* param;
    std::optional<std::string> expected;
    const char* why;
};

TEST(MakeLoginArgument, ChainTable) {
    const LoginCase cases[] = {
        {"C.UTF-8", L"cGxheWVyMQ==", "cGxheWVyMQ==", "ASCII login passes unchanged"},
        {"C.UTF-8", L"5LiL6L29", "5LiL6L29", "UTF-8 machine: UTF-8 in, UTF-8 out"},
        // "下载" as GB18030 bytes CF C2 D4 D8 reaches the game as UTF-8 E4 B8 8B E8 BD BD.
        {"zh_CN.GB18030", L"z8LU2A==", "5LiL6L29", "GB18030 login re-encoded to UTF-8"},
        {"zh_CN.GB18030", L"cGxheWVyMQ==", "cGxheWVyMQ==", "ASCII under GB18030"},
        {"C.UTF-8", L"", std::nullopt, "empty argument"},
        {"C.UTF-8", L"cGxheWVyMQ", std::nullopt, "length not a multiple of four"},
        {"C.UTF-8", L"cGx@eWVy", std::nullopt, "character outside the alphabet"},
        {"C.UTF-8", L"AA==", std::nullopt, "decodes to a zero byte, so to nothing"},
        {"C.UTF-8", L"/w==", std::nullopt, "byte FF is no text in UTF-8"},
        {"C", L"\u4e0b\u8f7d", std::nullopt, "non-ASCII argument"},
        // No locale set: the page's base64 of UTF-8 reaches the game as under C.UTF-8.
        {"C", L"5LiL6L29", "5LiL6L29", "C locale reads UTF-8"},
        {"POSIX", L"5LiL6L29", "5LiL6L29", "POSIX locale reads UTF-8"},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.why);
        WithThreadLocale(c.locale, [&] { EXPECT_EQ(MakeLoginArgument(c.param), c.expected); });
    }
}

TEST(BuildGameCommandLine, FieldsAndMaskedCopy) {
    const auto line = BuildGameCommandLine("./qor", "cGxheWVyMQ==", 0, 1312);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, "./qor/qor.exe cGxheWVyMQ== 0 1312 end");
    EXPECT_EQ(line->masked, "./qor/qor.exe *** 0 1312 end");
    EXPECT_EQ(line->masked.find("cGxheWVyMQ=="), std::string::npos);

    EXPECT_EQ(line->argv,
              (std::vector<std::string>{"./qor/qor.exe", "cGxheWVyMQ==", "0", "1312", "end"}));

    const auto negative = BuildGameCommandLine("/g", "QQ==", -7, 41943047);
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->text, "/g/qor.exe QQ== -7 41943047 end");
    EXPECT_EQ(negative->argv,
              (std::vector<std::string>{"/g/qor.exe", "QQ==", "-7", "41943047", "end"}));

    // A game directory with spaces still names one program, in the vector
    // and in the texts, which read back as that vector.
    const auto spaced = BuildGameCommandLine("./my games/v 2", "QQ==", 0, 1);
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->argv[0], "./my games/v 2/qor.exe");
    EXPECT_EQ(spaced->argv.size(), 5u);
    EXPECT_EQ(spaced->text, "\"./my games/v 2/qor.exe\" QQ== 0 1 end");
    EXPECT_EQ(spaced->masked, "\"./my games/v 2/qor.exe\" *** 0 1 end");
}

TEST(BuildGameCommandLine, RefusesWhatDoesNotFit1024Bytes) {
    // "/qor.exe " + "QQ==" + " 0 1 end" is 21 bytes besides the directory.
    const std::string fits(1023 - 21, 'd');
    const auto longest = BuildGameCommandLine(fits, "QQ==", 0, 1);
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->text.size(), 1023u);
    EXPECT_FALSE(BuildGameCommandLine(fits + "d", "QQ==", 0, 1));
    EXPECT_FALSE(BuildGameCommandLine("./qor", std::string(1100, 'A'), 0, 1));
    // The limit holds for the line the game receives, quotes included.
    const std::string spaced = " " + std::string(1023 - 21 - 1, 'd');
    EXPECT_FALSE(BuildGameCommandLine(spaced, "QQ==", 0, 1));
    EXPECT_TRUE(BuildGameCommandLine(spaced.substr(0, spaced.size() - 2), "QQ==", 0, 1));
}

// The one way an argument vector becomes a command line: plain fields as they
// are, the others quoted so that the C runtime's parser reads them back.
TEST(JoinCommandLine, QuotesOnlyWhatTheParserWouldSplit) {
    struct Case {
        std::vector<std::string> argv;
        const char* line;
    };
    const Case cases[] = {
        {{"./qor/qor.exe", "QQ==", "0", "1", "end"}, "./qor/qor.exe QQ== 0 1 end"},
        {{"C:\\Games\\my game\\qor.exe", "x"}, "\"C:\\Games\\my game\\qor.exe\" x"},
        {{"a", ""}, "a \"\""},
        {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
        {{"dir with space\\"}, "\"dir with space\\\\\""},
        {{"back\\slash\\"}, "back\\slash\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::JoinCommandLine(c.argv), c.line) << c.line;
}

TEST(SplitCommandLine, FirstTokenIsTheProgram) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitCommandLine("./qor/qor.exe QQ== 0 1312 end"),
              (V{"./qor/qor.exe", "QQ==", "0", "1312", "end"}));
    // A directory with spaces is not quoted: its first word names the program.
    EXPECT_EQ(SplitCommandLine("./my games/qor.exe QQ== 0 1 end"),
              (V{"./my", "games/qor.exe", "QQ==", "0", "1", "end"}));
    EXPECT_EQ(SplitCommandLine("a  b "), (V{"a", "b"}));
    EXPECT_EQ(SplitCommandLine(""), V{});
}

}  // namespace
