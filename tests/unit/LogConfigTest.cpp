// The logging facility's configuration text: sections, keys, flags, numbers,
// levels and warnings.
#include <gtest/gtest.h>

#include "log/LogConfig.h"

namespace {

using krnlog::LoggerSettings;
using krnlog::ParseConfig;

// Parses configuration text into a list of logger sections plus a list of warnings. A bracketed
// line opens a section, or reopens one already seen, and the key lines after it change that
// section's settings; whatever is not set keeps its default. Parsing is lenient: unknown keys and
// odd values pass without a warning, while stray lines and repeated sections are reported. This
// first test also pins the defaults, because its text sets only path, name and fileline.
TEST(LogConfig, LauncherTextGivesTheMainLoggerSettings) {
    const auto parsed = ParseConfig("[Main] \npath = ./qor/logs/ \nname=log \nfileline = 0 \n");
    EXPECT_TRUE(parsed.warnings.empty());
    ASSERT_EQ(parsed.sections.size(), 1u);
    const LoggerSettings& s = parsed.sections[0];
    EXPECT_EQ(s.key, "Main");
    EXPECT_EQ(s.name, "log");
    EXPECT_EQ(s.path, "./qor/logs/");
    EXPECT_EQ(s.level, krnlog::kDebug);
    EXPECT_TRUE(s.display && s.outfile && s.enable);
    EXPECT_FALSE(s.monthdir || s.fileline);
    EXPECT_EQ(s.limitsize, 100u);
    EXPECT_EQ(s.reserve, 0);
}

// Brackets and white space are stripped from both ends, and a missing closing bracket is
// tolerated. Only a key that is "main" as a whole is folded to "Main", so "[Main x]" remains a
// section of its own.
TEST(LogConfig, SectionKeys) {
    const struct {
        const char* line;
        const char* key;
    } cases[] = {
        {"[main]", "Main"}, {"[MAIN]", "Main"}, {"[mAiN]", "Main"},   {"[ Net ]", "Net"},
        {"[[Net]]", "Net"}, {"[Net", "Net"},    {"\t[Net]\r", "Net"}, {"[Main x]", "Main x"},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseConfig(c.line);
        ASSERT_EQ(parsed.sections.size(), 1u) << c.line;
        EXPECT_EQ(parsed.sections[0].key, c.key) << c.line;
        EXPECT_EQ(parsed.sections[0].name, c.key) << "a new section is named after its key";
    }
}

// One key line under "[S]" and the settings it gives.
TEST(LogConfig, KeyLines) {
    // A flag is off only for "0" or "false" in any letter case; "no", "00" and an empty value all
    // turn it on. Numbers are read as far as their digits go, so "+7MB" gives 7 and "abc" gives 0,
    // and limitsize is then narrowed to 32 unsigned bits, which makes -1 into 4294967295. An
    // unknown level name gives 1, the debug level. Lines split at the first "=", so "a=b" survives
    // as a value, and "# path" is merely an unknown key.
    const struct {
        const char* line;
        bool (*check)(const LoggerSettings&);
    } cases[] = {
        {"PATH = /tmp/x/ ", [](const LoggerSettings& s) { return s.path == "/tmp/x/"; }},
        {"name=Mixed Case", [](const LoggerSettings& s) { return s.name == "Mixed Case"; }},
        {"name = a=b", [](const LoggerSettings& s) { return s.name == "a=b"; }},
        {"level = WARNING", [](const LoggerSettings& s) { return s.level == 3; }},
        {"level=all", [](const LoggerSettings& s) { return s.level == 0; }},
        {"level=fatal", [](const LoggerSettings& s) { return s.level == 6; }},
        {"level=loud", [](const LoggerSettings& s) { return s.level == 1; }},
        {"display=FALSE", [](const LoggerSettings& s) { return !s.display; }},
        {"display=no", [](const LoggerSettings& s) { return s.display; }},
        {"outfile=0", [](const LoggerSettings& s) { return !s.outfile; }},
        {"monthdir=1", [](const LoggerSettings& s) { return s.monthdir; }},
        {"fileline=no", [](const LoggerSettings& s) { return s.fileline; }},
        {"fileline=", [](const LoggerSettings& s) { return s.fileline; }},
        {"fileline=00", [](const LoggerSettings& s) { return s.fileline; }},
        {"enable=false", [](const LoggerSettings& s) { return !s.enable; }},
        {"limitsize= +7MB", [](const LoggerSettings& s) { return s.limitsize == 7; }},
        {"limitsize=abc", [](const LoggerSettings& s) { return s.limitsize == 0; }},
        {"limitsize=-1", [](const LoggerSettings& s) { return s.limitsize == 4294967295u; }},
        {"reserve=  -30s", [](const LoggerSettings& s) { return s.reserve == -30; }},
        {"colour=red", [](const LoggerSettings& s) { return s.name == "S" && s.display; }},
        // No "=": the whole line is the key and the value is empty.
        {"monthdir", [](const LoggerSettings& s) { return s.monthdir; }},
        {"path", [](const LoggerSettings& s) { return s.path.empty(); }},
        {"# path = /x/", [](const LoggerSettings& s) { return s.path == "./log/"; }},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseConfig(std::string("[S]\n") + c.line);
        ASSERT_EQ(parsed.sections.size(), 1u) << c.line;
        EXPECT_TRUE(c.check(parsed.sections[0])) << c.line;
        EXPECT_TRUE(parsed.warnings.empty()) << c.line;
    }
}

// A lone CR ends a line as LF does. CR LF then yields an extra empty line, which must neither warn
// nor change a setting.
TEST(LogConfig, LinesSplitAtCarriageReturnsToo) {
    const auto parsed = ParseConfig("[A]\rname=a\r\n\r\n[B]\rname=b");
    ASSERT_EQ(parsed.sections.size(), 2u);
    EXPECT_EQ(parsed.sections[0].name, "a");
    EXPECT_EQ(parsed.sections[1].name, "b");
}

TEST(LogConfig, WarningsForStrayLinesAndRepeatedSections) {
    const auto parsed =
        ParseConfig("name=early\n[Net]\nlevel=error\n[Main]\n[Net]\nname=net2\n[main]\n");
    // One warning for "name=early", which comes before any section, one for the second [Net], and
    // one for [main], which folds to the existing "Main".
    EXPECT_EQ(parsed.warnings.size(), 3u);
    ASSERT_EQ(parsed.sections.size(), 2u);
    // Sections keep the order in which they first appear.
    EXPECT_EQ(parsed.sections[0].key, "Net");
    EXPECT_EQ(parsed.sections[1].key, "Main");
    // The repeated section goes on from where the first left off.
    EXPECT_EQ(parsed.sections[0].level, krnlog::kError);
    EXPECT_EQ(parsed.sections[0].name, "net2");
    EXPECT_EQ(parsed.sections[1].name, "Main") << "the stray line before any section is dropped";
}

TEST(LogConfig, IntegersAndLevelTags) {
    // Leading white space and a sign are accepted and reading stops at the first non-digit. Too
    // large a value stays at the int64 limit instead of wrapping, and a sign without digits gives
    // 0.
    EXPECT_EQ(krnlog::ParseConfigInteger(" \t-42x"), -42);
    EXPECT_EQ(krnlog::ParseConfigInteger("99999999999999999999999"), INT64_MAX);
    EXPECT_EQ(krnlog::ParseConfigInteger("-"), 0);
    const char* tags[] = {"LOG_TRACE", "LOG_DEBUG", "LOG_INFO", "LOG_WARN",
                          "LOG_ERROR", "LOG_ALARM", "LOG_FATAL"};
    for (int level = 0; level < 7; ++level) EXPECT_EQ(krnlog::LevelTag(level), tags[level]);
}

}  // namespace
