// The launcher's command line: splitting, options, every error message, the
// log lines (token masked), the echo, and the joining of process arguments.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/CmdLine.h"
#include "app/CmdLineParser.h"

namespace {

// What one ReadCmdLine call produced: the values (none when the line was refused), the log lines
// in the order they came, and the echoed text.
struct Outcome {
    std::optional<CmdLineValues> values;
    std::vector<std::string> logs;
    std::string echo;
};

// Runs ReadCmdLine with a string stream for the echo and a callback that stores each log line
// joined into one string, so tests can compare plain text.
Outcome Read(const std::string& line) {
    Outcome out;
    std::ostringstream echo;
    out.values =
        ReadCmdLine(line, echo, [&](const CmdLineLogLine& l) { out.logs.push_back(l.Joined()); });
    out.echo = echo.str();
    return out;
}

// One row of the table below. winId, from and token are compared only when ok is true; a refused
// line is checked by its last log line alone.
struct Case {
    const char* line;
    bool ok;
    std::int32_t winId;
    const char* from;
    const char* token;
    // The last log line: the success line or the "ParseCmdLine:" one.
    const char* lastLog;
};

const Case kCases[] = {
    {"--winid 123 --fromc web --tokenc abc", true, 123, "web", "abc",
     "winid:123,From:web,token:***(3)"},
    {"--winid=123", true, 123, "", "", "winid:123,From:,token:"},
    {"uninstall --winid 5", true, 5, "", "", "winid:5,From:,token:"},
    {"--winid -5", true, -5, "", "", "winid:-5,From:,token:"},
    {"--winid +7", true, 7, "", "", "winid:7,From:,token:"},
    {"--winid=\\ 9", true, 9, "", "", "winid:9,From:,token:"},
    {"--winid -2147483648", true, INT32_MIN, "", "", "winid:-2147483648,From:,token:"},
    {"--winid 2147483647", true, INT32_MAX, "", "", "winid:2147483647,From:,token:"},
    {"--fromc --tokenc", true, 0, "--tokenc", "", "winid:0,From:--tokenc,token:"},
    {"--fromc \"a b\"", true, 0, "a b", "", "winid:0,From:a b,token:"},
    {"--fromc a\\ b\\\"c\\\\d", true, 0, "a b\"c\\d", "", "winid:0,From:a b\"c\\d,token:"},
    {"--fromc=", true, 0, "", "", "winid:0,From:,token:"},
    // An empty last token is dropped, so the option has no value.
    {"--fromc \"\"", false, 0, "", "", "ParseCmdLine:option needs value: --fromc\n"},
    {"--fromc \"\" --winid 1", true, 1, "", "", "winid:1,From:,token:"},
    {"--fromc a\tb", true, 0, "a\tb", "", "winid:0,From:a\tb,token:"},
    {"--fromc a --fromc b --winid 1 --winid 2", true, 2, "b", "", "winid:2,From:b,token:"},
    {"--tokenc abcdefghij", true, 0, "", "abcdefghij", "winid:0,From:,token:ab***(10)"},
    {"plain words - ignored", true, 0, "", "", "winid:0,From:,token:"},
    {"--winid  4", false, 0, "", "", "ParseCmdLine:option value is invalid: --winid=\n"},
    {"--winid 12ab --fromc web", false, 0, "", "",
     "ParseCmdLine:option value is invalid: --winid=12ab\n"},
    {"--winid 4294967296", false, 0, "", "",
     "ParseCmdLine:option value is invalid: --winid=4294967296\n"},
    {"--winid 2147483648", false, 0, "", "",
     "ParseCmdLine:option value is invalid: --winid=2147483648\n"},
    {"--winid=", false, 0, "", "", "ParseCmdLine:option value is invalid: --winid=\n"},
    {"--winid 5\\ ", false, 0, "", "", "ParseCmdLine:option value is invalid: --winid=5 \n"},
    {"--winid", false, 0, "", "", "ParseCmdLine:option needs value: --winid\n"},
    {"--lang zh --winid 7", false, 0, "", "", "ParseCmdLine:undefined option: --lang\n"},
    {"--", false, 0, "", "", "ParseCmdLine:undefined option: --\n"},
    {"-x", false, 0, "", "", "ParseCmdLine:undefined short option: -x\n"},
    {"-xy --fromc a --bad", false, 0, "", "",
     "ParseCmdLine:undefined short option: -x\nundefined short option: -y\nundefined option: "
     "--bad\n"},
    {"--fromc a\\", false, 0, "", "",
     "ParseCmdLine:unexpected occurrence of '\\' at end of string\n"},
    {"--fromc \"a", false, 0, "", "", "ParseCmdLine:quote is not closed\n"},
    {"\"\"", false, 0, "", "", "ParseCmdLine:argument number must be longer than 0\n"},
    {" ", true, 0, "", "", "winid:0,From:,token:"},
};

// Each row that reaches the parser logs exactly two lines: the command line first, then either the
// values or the errors.
TEST(ReadCmdLine, TableOfCommandLines) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        const Outcome out = Read(c.line);
        // Must be an ASSERT, because the values are dereferenced below when the row expects
        // success.
        ASSERT_EQ(out.values.has_value(), c.ok);
        ASSERT_EQ(out.logs.size(), 2u);
        EXPECT_EQ(out.logs.back(), c.lastLog);
        if (c.ok) {
            EXPECT_EQ(out.values->winId, c.winId);
            EXPECT_EQ(out.values->from, c.from);
            EXPECT_EQ(out.values->token, c.token);
        }
    }
}

// Two inputs end before parsing: an empty line, which logs one message, and the exact word
// "uninstall", which leaves no log and no echo. A capital letter or a blank on either side is
// enough to make it an ordinary line.
TEST(ReadCmdLine, EmptyLineAndTheWordUninstall) {
    const Outcome empty = Read("");
    EXPECT_FALSE(empty.values);
    EXPECT_EQ(empty.logs, std::vector<std::string>{"wszCmdline is empty "});

    for (const char* line : {"uninstall"}) {
        const Outcome out = Read(line);
        EXPECT_FALSE(out.values);
        EXPECT_TRUE(out.logs.empty());
        EXPECT_TRUE(out.echo.empty());
    }
    // Not the word alone: logged and parsed.
    for (const char* line : {"Uninstall", "uninstall ", " uninstall"}) {
        SCOPED_TRACE(line);
        const Outcome out = Read(line);
        EXPECT_TRUE(out.values);
        // The first log line repeats the input unchanged, blanks included; these lines hold no
        // token to mask.
        EXPECT_EQ(out.logs.front(), std::string("szCmdline:") + line);
    }
}

TEST(ReadCmdLine, EchoesEveryTokenOfASplitLine) {
    // The line is --fromc "a b"  x\" and gives four tokens, each echoed in quotes on its own line.
    // The double blank yields the empty third one, and the fourth is x", whose own quote is echoed
    // without an escape.
    EXPECT_EQ(Read("--fromc \"a b\"  x\\\"").echo, "\"--fromc\"\n\"a b\"\n\"\"\n\"x\"\"\n");
    // A line that does not split echoes nothing; one that splits does even
    // when its options are wrong.
    EXPECT_EQ(Read("--fromc \"a").echo, "");
    EXPECT_EQ(Read("-x").echo, "\"-x\"\n");
    // The token's value is echoed masked, like in the log.
    EXPECT_EQ(Read("--tokenc=abcdefgh --tokenc xyz").echo,
              "\"--tokenc=ab***(8)\"\n\"--tokenc\"\n\"***(3)\"\n");
    // A token cannot end its console line or drive the terminal.
    EXPECT_EQ(Read("--fromc \"a\r\nb\x1b[2J\tc\"").echo,
              "\"--fromc\"\n\"a\\x0d\\x0ab\\x1b[2J\\x09c\"\n");
}

// Covers both spellings of the option, a repeated option, and lines that fail, through an unknown
// option or an open quote, because error paths log and echo as well.
TEST(ReadCmdLine, TokenNeverLoggedInClear) {
    const std::string secret = "s3cr3tT0kenValue";
    for (const std::string& line :
         {"--winid 5 --fromc web --tokenc " + secret, "--tokenc=" + secret + " --winid 5",
          "--tokenc \"" + secret + "\" --lang x", "--tokenc a --tokenc " + secret,
          "--tokenc " + secret + " --fromc \"open"}) {
        SCOPED_TRACE(line);
        const Outcome out = Read(line);
        for (const std::string& text : out.logs) {
            // The search text leaves out the first letter: the mask may show the first two
            // characters, as in s3***(16), and that prefix must not count as a leak.
            EXPECT_EQ(text.find("3cr3t"), std::string::npos) << text;
        }
        EXPECT_EQ(out.echo.find("3cr3t"), std::string::npos) << out.echo;
    }
}

// Masking works on the raw line, so quotes and blanks around the value stay: "abc defgh" has nine
// characters and becomes "ab***(9)". In "--fromc --tokenc" the second word is the value of
// --fromc, so nothing is masked. With an open quote the line cannot be split, and all that follows
// the first --tokenc is replaced by ***.
TEST(MaskTokenInCmdLine, KeepsTheLineShape) {
    const struct {
        const char* line;
        const char* masked;
    } cases[] = {
        {"--winid 5 --tokenc abcdefgh", "--winid 5 --tokenc ab***(8)"},
        {"--tokenc=abc --fromc web", "--tokenc=***(3) --fromc web"},
        {"--tokenc \"abc defgh\" --winid 1", "--tokenc \"ab***(9)\" --winid 1"},
        {"--tokenc= --winid 1", "--tokenc= --winid 1"},
        {"--fromc --tokenc", "--fromc --tokenc"},
        {"--tokenc a --tokenc bb", "--tokenc ***(1) --tokenc ***(2)"},
        {"--tokenc abc --fromc \"x", "--tokenc ***"},
        {"--winid 5", "--winid 5"},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskTokenInCmdLine(c.line), c.masked) << c.line;
}

// Eight characters is the limit: with seven the mask gives the length alone, from eight on also
// the first two characters.
TEST(MaskToken, LengthAndFirstTwoOfLongTokens) {
    EXPECT_EQ(MaskToken(""), "");
    EXPECT_EQ(MaskToken("abcdefg"), "***(7)");
    EXPECT_EQ(MaskToken("abcdefgh"), "ab***(8)");
}

// Joining and splitting must be inverse for blanks, quotes, backslashes and empty arguments. The
// rows that end in empty arguments are the delicate ones: reading a line drops an empty last
// token, as kCases shows, yet here each of them has to come back.
TEST(JoinArguments, SplitGivesTheArgumentsBack) {
    const std::vector<std::vector<std::string>> cases = {
        {},   {"--winid", "5"},  {"a b", "c\"d", "e\\f", "\\", "\"\""}, {"", "x", ""},
        {""}, {"x", "", "", ""}, {"tab\there", "--tokenc=a b"},
    };
    for (const auto& args : cases) {
        std::vector<char*> argv;
        // argv only borrows the strings' storage, so args has to outlive it; the cast is there
        // because the parameter has the type of main's argv.
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        const std::string line = JoinArguments(static_cast<int>(argv.size()), argv.data());
        SCOPED_TRACE(line);
        // No arguments give an empty line, which is checked here without splitting it.
        if (args.empty()) {
            EXPECT_EQ(line, "");
            continue;
        }
        const CmdLineSplit split = SplitCmdLine(line);
        ASSERT_FALSE(split.error);
        std::vector<std::string> back;
        for (const CmdLineToken& t : split.tokens) back.push_back(t.text);
        EXPECT_EQ(back, args);
    }
    char a[] = "--winid", b[] = "5";
    char* argv[] = {a, b};
    EXPECT_EQ(JoinArguments(2, argv), "--winid 5");
}

// The token leaves the process's own argument strings; everything else,
// option names included, stays as it was.
TEST(HideTokenArguments, EveryTokenValueAndNothingElse) {
    // Each character of a token value becomes an x, so the length stays: Secret1 turns into seven
    // of them. A --tokenc that is itself the value of --fromc is left alone, an empty value has
    // nothing to hide, and an unknown option earlier on the line does not stop the hiding.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> hidden;
    } kHidden[] = {
        {{"--winid", "5", "--tokenc", "Secret1"}, {"--winid", "5", "--tokenc", "xxxxxxx"}},
        {{"--tokenc=Se cret", "--fromc", "web"}, {"--tokenc=xxxxxxx", "--fromc", "web"}},
        {{"--tokenc", "a\"b\\c", "--tokenc", "two"}, {"--tokenc", "xxxxx", "--tokenc", "xxx"}},
        {{"", "--tokenc", "", "--fromc", "--tokenc"}, {"", "--tokenc", "", "--fromc", "--tokenc"}},
        {{"--fromc", "tokenc", "--tokenc"}, {"--fromc", "tokenc", "--tokenc"}},
        {{"--bogus", "--tokenc", "s3"}, {"--bogus", "--tokenc", "xx"}},
    };
    for (const auto& c : kHidden) {
        // HideTokenArguments overwrites the strings in place, so it works on a copy and the table
        // stays intact.
        std::vector<std::string> args = c.args;
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        // Joined before the values are overwritten, so that a failure shows the row as it was
        // given.
        const std::string line = JoinArguments(static_cast<int>(argv.size()), argv.data());
        SCOPED_TRACE(line);
        HideTokenArguments(static_cast<int>(argv.size()), argv.data());
        std::vector<std::string> after;
        for (const char* a : argv) after.emplace_back(a);
        EXPECT_EQ(after, c.hidden);
    }
}

// The default "80" does not satisfy a required option: without --port the parse fails. For an
// option that is not required, the default is what Text returns.
TEST(CmdLineParser, RequiredOptionAndDefaults) {
    CmdLineParser parser;
    parser.Define("port", CmdLineParser::Type::Integer, true, "80");
    parser.Define("host", CmdLineParser::Type::Text, false, "localhost");
    EXPECT_FALSE(parser.Parse("--host h", nullptr));
    EXPECT_EQ(parser.Errors(), std::vector<std::string>{"need option: --port"});
    // The same parser is used again: the error and the value "h" from the failed call must not
    // carry over, so host is back at its default.
    ASSERT_TRUE(parser.Parse("--port 8080", nullptr));
    EXPECT_EQ(parser.Integer("port"), 8080);
    EXPECT_EQ(parser.Text("host"), "localhost");
}

}  // namespace
