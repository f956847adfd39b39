// The logging facility end to end on a temporary directory: banner and logger
// lines, line format, roll-over by day and size, appending runs, threads.
// The clock is injected (UTC as local time) so midnight comes at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "log/Log.h"
#include "log/LogFile.h"
#include "platform/Paths.h"
#include "platform/ThreadId.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace krnlog;

// Milliseconds since the epoch, moved by the test.
using TestTime = std::shared_ptr<std::atomic<std::int64_t>>;

// The lambda holds its own share of the counter, so a test can move the time of a running facility
// by storing to now_. The value is atomic because the facility's threads may read it while the
// test changes it.
Clock TestClock(const TestTime& ms) {
    return Clock{
        [ms] {
            return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms->load()));
        },
        [](std::int64_t seconds) {
            const std::time_t t = static_cast<std::time_t>(seconds);
            std::tm tm{};
            // gmtime_r keeps the expected file names and dates independent of the machine's time
            // zone, and fills the caller's own tm, so concurrent calls share no buffer.
            gmtime_r(&t, &tm);
            // tm counts years from 1900 and months from 0: March 2024 arrives as 124 and 2 and
            // leaves as 2024 and 3.
            return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                             tm.tm_hour,        tm.tm_min,     tm.tm_sec};
        }};
}

// 2024-03-01 09:05:07.042 UTC
constexpr std::int64_t kMorning = 1709283907042;
// 2024-03-01 23:59:59.900 UTC
constexpr std::int64_t kLateEvening = 1709337599900;

// Gives each test its own directory and a clock set to kMorning. The usual order in a test is
// Configure, Start, Log, Stop, and then reading the files through Files and Lines; reading waits
// for Stop because a separate writer puts the queued records into the files.
class LogFacilityTest : public ::testing::Test {
protected:
    void SetUp() override { SetConsoleOutput(false); }

    // `extra` continues the [Main] section until it opens a section of its own, so "fileline=0"
    // applies to Main while "[Net]" starts a second logger. The blanks around keys and values are
    // part of the test: the expected lines hold the path without them.
    std::string Config(const std::string& extra = "") const {
        return "[Main] \npath = " + (dir_.path() / "logs").string() + "/ \nname=log \n" + extra;
    }

    // Asks IsWritable before building a record, so refused statements never reach Submit. Tests
    // that want to get past this check build a Record themselves. The default file and line appear
    // in the output as "MainDlg:344", without the directory.
    static void Log(Facility& f, int logger, int level, const std::string& text,
                    const char* file = "C:\\src\\MainDlg", int line = 344) {
        if (!f.IsWritable(logger, level)) return;
        Record r(f, logger, level);
        r << text;
        r.Submit(file, line);
    }

    // The log files below the logs directory, by name.
    std::vector<fs::path> Files() const {
        std::vector<fs::path> out;
        std::error_code ec;
        // The search is recursive because monthdir puts the files one directory deeper. With the
        // error code, a logs directory that cannot be opened gives an empty list instead of an
        // exception.
        for (const auto& e : fs::recursive_directory_iterator(dir_.path() / "logs", ec)) {
            if (e.is_regular_file()) out.push_back(e.path());
        }
        // Directory order is unspecified. Within one logger the names differ first in the minute
        // stamp and then in the three-digit index, so sorting by name puts them in the order they
        // were opened.
        std::sort(out.begin(), out.end());
        return out;
    }

    // Splits at CR LF and nothing else, so a lone line feed stays inside its line, where a test
    // can find it.
    static std::vector<std::string> Lines(const fs::path& file) {
        const std::string bytes = testsupport::ReadFile(file);
        std::vector<std::string> out;
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            const std::size_t end = bytes.find("\r\n", pos);
            EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
            // Without this break, end + 2 would wrap round from npos to 1 and the loop would start
            // again near the beginning. An ASSERT cannot do the job, as it needs a function
            // returning void.
            if (end == std::string::npos) break;
            out.push_back(bytes.substr(pos, end - pos));
            pos = end + 2;
        }
        return out;
    }

    // Stamp "202403010905" with index 0 gives the process base name followed by
    // "_log_202403010905_000.log". The "_log_" part is Main's configured name, so this does not
    // fit the files of other loggers.
    static std::string FileName(const char* stamp, unsigned index) {
        char tail[32];
        std::snprintf(tail, sizeof tail, "_%03u.log", index);
        return ProcessBaseName(platform::ExecutablePathBytes()) + "_log_" + stamp + tail;
    }

    testsupport::TempDir dir_;
    TestTime now_ = std::make_shared<std::atomic<std::int64_t>>(kMorning);
};

TEST_F(LogFacilityTest, BannerLoggerLineAndStatementsInTheLineFormat) {
    Facility f(TestClock(now_));
    EXPECT_TRUE(f.Configure(Config("fileline = 0 \n")));
    const int main = f.FindLogger("Main");
    ASSERT_EQ(main, 0);
    ASSERT_TRUE(f.Start());
    Log(f, main, kInfo, "download start");
    {
        // Streams an int, a long long and a wide string into one record; the wide text is expected
        // in the file as UTF-8.
        Record r(f, main, kInfo);
        r << "m_ulnow:" << 12 << ",m_ultotal:" << -3LL << ",path:" << std::wstring(L"/tmp/é");
        r.Submit(__FILE__, __LINE__);
    }
    EXPECT_TRUE(f.Stop());

    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string(), FileName("202403010905", 0));
    const auto lines = Lines(files[0]);
    ASSERT_EQ(lines.size(), 4u);

    // The banner is matched by shape alone, while the lines after it are compared as text.
    const std::regex format(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d{4,}\] LOG_ALARM .+)");
    EXPECT_TRUE(std::regex_match(lines[0], format)) << lines[0];
    char tid[32];
    // The statements were logged from this thread, so its id, padded to at least four digits, must
    // be in their heads.
    std::snprintf(tid, sizeof tid, "[%04lu]", platform::CurrentThreadId());
    const std::string head = std::string("2024-03-01 09:05:07.042 ") + tid;
    // The time stamp takes 23 characters and the blank after it makes 24. The logger line's thread
    // id is skipped, not compared.
    EXPECT_EQ(lines[1].substr(0, 24), "2024-03-01 09:05:07.042 ");
    EXPECT_EQ(lines[1].substr(lines[1].find(']') + 1),
              " LOG_ALARM logger id=0 key=Main name=log path=" + (dir_.path() / "logs").string() +
                  "/ level=1 display=true");
    EXPECT_EQ(lines[2], head + " LOG_INFO download start");
    EXPECT_EQ(lines[3], head + " LOG_INFO m_ulnow:12,m_ultotal:-3,path:/tmp/é");
}

// A value from outside cannot end its line or start a forged one: bytes below
// 0x20 and 0x7F, and the C1 controls, U+2028 and U+2029 in UTF-8, are written
// as \xHH, other bytes (UTF-8, GB18030) as they are.
TEST_F(LogFacilityTest, ControlBytesInValuesAreEscaped) {
    Facility f(TestClock(now_));
    f.Configure(Config("fileline = 0 \n"));
    ASSERT_TRUE(f.Start());
    // The second value needs its explicit length of 12 because it contains a NUL. The split
    // literals keep a following letter out of a hex escape: "\x85b" would be read as one number.
    // The third value shows that a backslash is left as it is, the last that a lone lead byte at
    // the end is too.
    const struct {
        std::string value;
        std::string written;
    } cases[] = {
        {"./qor\r\n2024-03-01 09:05:07.042 [0001] LOG_INFO forged",
         "./qor\\x0d\\x0a2024-03-01 09:05:07.042 [0001] LOG_INFO forged"},
        {std::string("a\0b\tc\x1b[31md\x7f", 12), "a\\x00b\\x09c\\x1b[31md\\x7f"},
        {"\xe6\xb8\xb8\xe6\x88\x8f \\x41 ~", "\xe6\xb8\xb8\xe6\x88\x8f \\x41 ~"},
        // Line ends to many readers: NEL and the other C1 controls, U+2028,
        // U+2029. Their neighbours in UTF-8 (NBSP, the copyright sign, the
        // ellipsis) stay as they are.
        {"a\xc2\x85"
         "b\xe2\x80\xa8"
         "c\xe2\x80\xa9"
         "d\xc2\x9b[2J\xc2\x80\xc2\x9f",
         "a\\xc2\\x85b\\xe2\\x80\\xa8c\\xe2\\x80\\xa9d\\xc2\\x9b[2J\\xc2\\x80\\xc2\\x9f"},
        {"\xc2\xa0\xc2\xa9\xe2\x80\xa6\xe2\x80\xaa\xc2",
         "\xc2\xa0\xc2\xa9\xe2\x80\xa6\xe2\x80\xaa\xc2"},
    };
    for (const auto& c : cases) Log(f, 0, kInfo, "path:" + c.value);
    {
        Record r(f, 0, kInfo);
        r << std::wstring(L"wide:\r\n");
        r.Submit(__FILE__, __LINE__);
    }
    // A line cut at the record's end holds no raw control byte either.
    Log(f, 0, kInfo, std::string(8100, 'x') + std::string(100, '\n'));
    ASSERT_TRUE(f.Stop());

    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    const auto lines = Lines(files[0]);
    // Banner and logger line, one line per case, then the wide record and the cut one. A value
    // that managed to break its line would raise this count.
    ASSERT_EQ(lines.size(), 2u + std::size(cases) + 2u);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string& line = lines[2 + i];
        // " LOG_INFO " is 10 characters long. find stops at the first match, the real head, even
        // where the value contains the same text.
        EXPECT_EQ(line.substr(line.find(" LOG_INFO ") + 10), "path:" + cases[i].written);
    }
    const std::string& wide = lines[2 + std::size(cases)];
    EXPECT_EQ(wide.substr(wide.find(" LOG_INFO ") + 10), "wide:\\x0d\\x0a");
    const std::string& cut = lines[3 + std::size(cases)];
    // With a four-digit thread id the head is 40 characters, so the x's end at 8140 and 49
    // characters remain for four-character escapes. The cut therefore falls among the escaped line
    // feeds, which is the case wanted here.
    EXPECT_EQ(cut.size(), 8189u);
    EXPECT_NE(cut.find("x\\x0a\\x0a"), std::string::npos);
    EXPECT_EQ(cut.find('\n'), std::string::npos);
}

TEST_F(LogFacilityTest, StatementsOutsideTheRunAreDropped) {
    Facility f(TestClock(now_));
    f.Configure(Config());
    // A configured logger is still not writable until Start.
    EXPECT_FALSE(f.IsWritable(0, kInfo));
    Log(f, 0, kInfo, "before start");
    {
        // Even a record pushed past the check is not queued before start.
        Record r(f, 0, kInfo);
        r << "forced before start";
        r.Submit(__FILE__, __LINE__);
    }
    ASSERT_TRUE(f.Start());
    Log(f, 0, kInfo, "during run");
    ASSERT_TRUE(f.Stop());
    EXPECT_FALSE(f.Stop()) << "stopping a stopped facility";
    Log(f, 0, kInfo, "after stop");
    {
        Record r(f, 0, kInfo);
        r << "forced after stop";
        r.Submit(__FILE__, __LINE__);
    }
    EXPECT_FALSE(f.IsWritable(0, kInfo));

    const auto lines = Lines(Files().at(0));
    // Banner, logger line and the one statement made during the run; the four others left nothing.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[2].find("LOG_INFO during run MainDlg:344"), std::string::npos) << lines[2];
}

TEST_F(LogFacilityTest, LevelsLoggersAndSections) {
    Facility f(TestClock(now_));
    // Ids follow the order of the sections, with Main at 0. A disabled section still takes an id,
    // so Quiet is 3 and not 2.
    f.Configure(Config("[Net]\nlevel=error\nname=net\npath=" + (dir_.path() / "logs").string() +
                       "/\n[Off]\nenable=false\n[Quiet]\noutfile=0\n"));
    EXPECT_EQ(f.FindLogger("Net"), 1);
    EXPECT_EQ(f.FindLogger("Off"), 2);
    EXPECT_EQ(f.FindLogger("Quiet"), 3);
    // Names are case-sensitive, and an unknown one gives -1.
    EXPECT_EQ(f.FindLogger("main"), -1);
    ASSERT_TRUE(f.Start());
    EXPECT_FALSE(f.IsWritable(1, kWarn));
    EXPECT_TRUE(f.IsWritable(1, kError));
    EXPECT_FALSE(f.IsWritable(2, kFatal));
    EXPECT_FALSE(f.IsWritable(20, kFatal));
    // IsWritable refuses ids outside the configured range, so the -1 of a failed FindLogger can be
    // passed on without a check.
    EXPECT_FALSE(f.IsWritable(-1, kFatal));
    Log(f, 0, kDebug, "main debug");
    Log(f, 1, kError, "net error");
    Log(f, 3, kError, "quiet error");
    ASSERT_TRUE(f.Stop());

    const auto files = Files();
    // placeholder
    ASSERT_EQ(files.size(), 2u);
    // Banner plus one line per enabled logger (Main, Net, Quiet), then the statement.
    const auto main = Lines(files[0]);
    // Quiet has a logger line but, with outfile=0, no file, and its statement does not turn up
    // here either. Main's file comes first because "_log_" sorts before "_net_".
    ASSERT_EQ(main.size(), 5u);
    EXPECT_NE(main[2].find("logger id=1 key=Net name=net"), std::string::npos);
    // Settings left out of a section fall back to defaults: the key serves as the name, with path
    // ./log/ and level 1.
    EXPECT_NE(main[3].find("logger id=3 key=Quiet name=Quiet path=./log/ level=1"),
              std::string::npos);
    EXPECT_NE(main[4].find("LOG_DEBUG main debug"), std::string::npos);
    const auto net = Lines(files[1]);
    // The banner and logger lines go to Main's file, so Net's holds its statement alone.
    ASSERT_EQ(net.size(), 1u);
    EXPECT_NE(net[0].find("LOG_ERROR net error"), std::string::npos);
}

TEST_F(LogFacilityTest, MidnightRollOverOfASmallFile) {
    *now_ = kLateEvening;
    Facility f(TestClock(now_));
    f.Configure(Config());
    ASSERT_TRUE(f.Start());
    Log(f, 0, kInfo, "late");
    // Let the writer open the first file before midnight comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    *now_ += 200;  // 2024-03-02 00:00:00.100
    Log(f, 0, kInfo, "early");
    ASSERT_TRUE(f.Stop());

    const auto files = Files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename().string(), FileName("202403012359", 0));
    EXPECT_EQ(files[1].filename().string(), FileName("202403020000", 0));
    // Banner, logger line and "late". The new day's file gets no banner of its own, just the
    // record that opened it.
    EXPECT_EQ(Lines(files[0]).size(), 3u);
    EXPECT_EQ(Lines(files[1]).size(), 1u);
}

TEST_F(LogFacilityTest, MidnightResetsARaisedRollIndex) {
    *now_ = kLateEvening;
    Facility f(TestClock(now_));
    // With limit 0 every record after the first in a file opens the next index.
    f.Configure(Config("limitsize=0\n"));
    ASSERT_TRUE(f.Start());
    Log(f, 0, kInfo, "late");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    *now_ += 200;
    Log(f, 0, kInfo, "early");
    ASSERT_TRUE(f.Stop());

    std::vector<std::string> names;
    for (const auto& p : Files()) names.push_back(p.filename().string());
    // Banner, logger line and "late" each take a file, indexes 0 to 2. The first record after
    // midnight starts again at 0 instead of going on to 3.
    const std::vector<std::string> expected = {
        FileName("202403012359", 0), FileName("202403012359", 1), FileName("202403012359", 2),
        FileName("202403020000", 0)};
    EXPECT_EQ(names, expected);
}

TEST_F(LogFacilityTest, SizeRollOverLeavesAFileAfterTheRecordThatPassedTheLimit) {
    Facility f(TestClock(now_));
    f.Configure(Config("limitsize=1\nfileline=0\n"));
    ASSERT_TRUE(f.Start());
    const std::string big(8000, 'b');
    // A line is about 8042 bytes, so roughly 131 of them pass 1 MiB. The second file then runs
    // from about record 131 to 261, and the clock moves in the middle of it, at 200: it keeps
    // minute 0905, and the third file is the first to carry 0906.
    for (int i = 0; i < 300; ++i) {
        if (i == 200) *now_ += 60'000;  // the next file carries its first record's minute
        Log(f, 0, kInfo, big);
    }
    ASSERT_TRUE(f.Stop());

    const auto files = Files();
    ASSERT_EQ(files.size(), 3u);
    constexpr std::uintmax_t kLimit = 1048576;
    // Measured in the second file because the first one opens with the banner. The 2 is for CR LF,
    // which Lines strips.
    const std::uintmax_t line = Lines(files[1]).at(0).size() + 2;
    // The last file is left out, since it ends wherever the run stopped. The others must be over
    // the limit, yet within it without their last record.
    for (std::size_t i = 0; i + 1 < files.size(); ++i) {
        const std::uintmax_t size = fs::file_size(files[i]);
        EXPECT_GT(size, kLimit) << files[i];
        EXPECT_LE(size - line, kLimit) << files[i];
    }
    EXPECT_EQ(files[0].filename().string(), FileName("202403010905", 0));
    EXPECT_EQ(files[1].filename().string(), FileName("202403010905", 1));
    // A new minute alone does not reset the index; it goes on to 2.
    EXPECT_EQ(files[2].filename().string(), FileName("202403010906", 2));
}

TEST_F(LogFacilityTest, TwoRunsInOneMinuteAppendToOneFile) {
    // 40 seconds after 09:05:07 is 09:05:47, still the same minute, so both runs arrive at the
    // same file name.
    for (const std::int64_t at : {kMorning, kMorning + 40'000}) {
        *now_ = at;
        Facility f(TestClock(now_));
        f.Configure(Config());
        ASSERT_TRUE(f.Start());
        Log(f, 0, kInfo, "run");
        ASSERT_TRUE(f.Stop());
    }
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    const auto lines = Lines(files[0]);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3].substr(0, 19), "2024-03-01 09:05:47");
}

TEST_F(LogFacilityTest, MonthDirectoryAndLongLines) {
    Facility f(TestClock(now_));
    f.Configure(Config("monthdir=1\nfileline=1\n"));
    ASSERT_TRUE(f.Start());
    Log(f, 0, kInfo, std::string(10000, 'x'));
    ASSERT_TRUE(f.Stop());

    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].parent_path().filename(), "2024_03");
    const auto lines = Lines(files[0]);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].size(), 8189u);
    EXPECT_EQ(lines[2].back(), 'x') << "the file:line suffix is cut with the rest";
}

TEST_F(LogFacilityTest, UnopenableFileLeavesStatementsHarmless) {
    fs::create_directories(dir_.path());
    // A regular file already has the name, so the log directory cannot be created.
    testsupport::WriteFile(dir_.path() / "logs", "a file where the directory should be");
    Facility f(TestClock(now_));
    f.Configure(Config());
    // Start succeeds all the same; the unusable path must not show up as a failure here, in the
    // statements or in Stop.
    ASSERT_TRUE(f.Start());
    for (int i = 0; i < 10; ++i) Log(f, 0, kInfo, "nowhere to go");
    EXPECT_TRUE(f.Stop());
    EXPECT_TRUE(fs::is_regular_file(dir_.path() / "logs"));
}

TEST_F(LogFacilityTest, EachThreadsLinesStayInOrder) {
    Facility f(TestClock(now_));
    f.Configure(Config("fileline=0\n"));
    ASSERT_TRUE(f.Start());
    constexpr int kThreads = 4, kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&f, t] {
            for (int i = 0; i < kLines; ++i) {
                std::string line = "t";
                line += std::to_string(t);
                line += " n";
                line += std::to_string(i);
                Log(f, 0, kInfo, line);
            }
        });
    }
    // The join has to come before Stop, because statements made after it are dropped and the count
    // below would fall short.
    for (auto& th : threads) th.join();
    ASSERT_TRUE(f.Stop());

    const auto lines = Lines(Files().at(0));
    ASSERT_EQ(lines.size(), 2u + kThreads * kLines);
    std::vector<int> next(kThreads, 0);
    std::vector<std::string> tids(kThreads);
    const std::regex shape(R"(.{23} (\[\d{4,}\]) LOG_INFO t(\d) n(\d+))");
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, shape)) << lines[i];
        const int t = std::stoi(m[2]);
        // Lines of different threads may mix, but each thread's numbers must run 0, 1, 2 without a
        // gap. Together with the total of 8002 lines this shows that none was lost or doubled.
        EXPECT_EQ(std::stoi(m[3]), next[t]++);
        if (tids[t].empty()) tids[t] = m[1];
        EXPECT_EQ(tids[t], m[1]) << "one thread, one id";
    }
}

}  // namespace
