// The text of a log line: head, cutting at the record's end, the file:line
// suffix, and the names of log files.
#include <gtest/gtest.h>

#include <string>

#include "log/Log.h"
#include "log/LogFile.h"
#include "log/LogLine.h"

namespace {

using namespace krnlog;

// Builds log lines in a fixed buffer and checks the resulting text. FormatSecondText renders the
// time to the second, FormatLineHead adds milliseconds, thread id and level, AppendPiece adds
// message text, and FinishLine closes the line with an optional source suffix and CR LF. The
// length returned by one step is the starting offset for the next. Log file names and the escaping
// of control bytes in streamed text are tested as well.
std::string Head(unsigned long threadId, int level) {
    char second[kSecondTextLength];
    FormatSecondText(LocalTime{2024, 3, 1, 9, 5, 7}, second);
    char buf[kRecordCapacity];
    const std::size_t n = FormatLineHead(buf, sizeof buf, second, 42, threadId, level);
    return std::string(buf, n);
}

// The thread id is padded to at least four digits and never cut: 7 becomes 0007, while 123456
// stays whole.
TEST(LogLine, HeadPadsTimeAndThreadId) {
    EXPECT_EQ(Head(968, kInfo), "2024-03-01 09:05:07.042 [0968] LOG_INFO ");
    EXPECT_EQ(Head(7, kWarn), "2024-03-01 09:05:07.042 [0007] LOG_WARN ");
    EXPECT_EQ(Head(123456, kAlarm), "2024-03-01 09:05:07.042 [123456] LOG_ALARM ");
}

TEST(LogLine, LongMessagesAreCutSoTheLineEndFits) {
    const struct {
        std::size_t message;
        bool fileline;
        std::size_t line;  // with CR LF
    } cases[] = {
        {10, false, 10 + 2}, {8189, false, 8191}, {8190, false, 8191},       {20000, false, 8191},
        {20000, true, 8191}, {8180, true, 8191},  {100, true, 100 + 15 + 2},  // " MainDlg.cpp:34"
    };
    for (const auto& c : cases) {
        char buf[kRecordCapacity];
        std::size_t n = AppendPiece(buf, sizeof buf, 0, std::string(c.message, 'x'));
        n = AppendPiece(buf, sizeof buf, n, "tail");  // never past the buffer
        // Drops "tail" again when the message was short: 10 characters plus "tail" make 14, and
        // the minimum returns to 10. For 20000 the buffer's limit is already the smaller value.
        n = std::min(n, c.message);
        n = FinishLine(buf, sizeof buf, n, "/src/ui/MainDlg.cpp", 34, c.fileline);
        EXPECT_EQ(n, c.line) << c.message;
        EXPECT_EQ(std::string(buf + n - 2, 2), "\r\n");
    }
}

TEST(LogLine, FileLineSuffixUsesTheBaseName) {
    char buf[kRecordCapacity];
    std::size_t n = AppendPiece(buf, sizeof buf, 0, "msg");
    n = FinishLine(buf, sizeof buf, n, "C:\\src\\MainDlg", 344, true);
    EXPECT_EQ(std::string(buf, n), "msg MainDlg:344\r\n");
    EXPECT_EQ(SourceBaseName("a/b\\c/d.cpp"), "d.cpp");
    EXPECT_EQ(SourceBaseName("plain"), "plain");
}

// Seconds are left out of the name, and the last number is padded to three digits but may grow
// longer.
TEST(LogFileName, PatternAndProcessName) {
    EXPECT_EQ(LogFileName("KRNLaunch", "log", LocalTime{2024, 3, 1, 9, 5, 7}, 0),
              "KRNLaunch_log_202403010905_000.log");
    EXPECT_EQ(LogFileName("p", "n", LocalTime{2025, 12, 31, 23, 59, 0}, 1234),
              "p_n_202512312359_1234.log");
    // Only the last extension goes, and a leading dot does not begin one. A path without a file
    // name gives "process".
    const struct {
        const char* path;
        const char* base;
    } cases[] = {{"/opt/qor/KRNLaunch", "KRNLaunch"},
                 {"C:\\Games\\KRNLaunch.exe", "KRNLaunch"},
                 {"/x/a.b.c", "a.b"},
                 {"/x/.hidden", ".hidden"},
                 {"", "process"},
                 {"/x/", "process"}};
    for (const auto& c : cases) EXPECT_EQ(ProcessBaseName(c.path), c.base) << c.path;
}

}  // namespace

// A server's answer arrives in blocks: an escaped character split between two
// blocks is escaped as in one piece, at every split point.
TEST(ControlByteEscaper, SplitPiecesGiveTheWholeTextsEscape) {
    // C2 A0 and E2 80 A6 must pass unchanged although they begin like the escaped C2 85 and E2 80
    // A8, so the escaper cannot decide on the first bytes alone. The literal is broken before b
    // and c because those letters would otherwise extend the hex escapes.
    const std::string text =
        "ok\r\n\x1b]0;title\x07 a\xc2\x85"
        "b\xe2\x80\xa8"
        "c\xe2\x80\xa9"
        "\xe6\xb8\xb8\xc2\xa0\xe2\x80\xa6\xc2";
    const std::string whole = krnlog::EscapeControlBytes(text);
    EXPECT_EQ(whole,
              "ok\\x0d\\x0a\\x1b]0;title\\x07 a\\xc2\\x85b\\xe2\\x80\\xa8c\\xe2\\x80\\xa9"
              "\xe6\xb8\xb8\xc2\xa0\xe2\x80\xa6\xc2");
    for (std::size_t first = 0; first <= text.size(); ++first) {
        for (std::size_t second = first; second <= text.size(); ++second) {
            // A new escaper for each split, since it carries unfinished bytes from one Feed to the
            // next.
            krnlog::ControlByteEscaper escaper;
            std::string out = escaper.Feed(std::string_view(text).substr(0, first));
            out += escaper.Feed(std::string_view(text).substr(first, second - first));
            out += escaper.Feed(std::string_view(text).substr(second));
            // Gives out what is still held back, here the lone C2 that ends the text.
            out += escaper.Finish();
            EXPECT_EQ(out, whole) << first << " " << second;
        }
    }
}
