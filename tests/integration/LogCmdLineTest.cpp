// The launcher's own log set-up end to end: its configuration text, the
// process-wide facility and LOGI, and the command-line lines with the token
// masked, in the file under ./qor/logs/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/CmdLine.h"
#include "app/KRNLaunch.h"
#include "log/Log.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Runs the launcher's ParseCmdLine on `args` with the logging set up as at
// start-up, in `dir`, then "close launch", and stops the logging.
void ParseWithLauncherLog(const fs::path& dir, std::vector<std::string> args) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    krnlog::Facility& log = krnlog::Facility::Instance();
    log.Configure(kLogConfig);
    krnlog::g_mainLogger = log.FindLogger("Main");
    ASSERT_TRUE(log.Start());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    theApp.SetCommandLine(JoinArguments(static_cast<int>(argv.size()), argv.data()));
    theApp.ParseCmdLine();
    LOGI("close launch");
    EXPECT_TRUE(log.Stop());
    fs::current_path(previous);
}

TEST(LauncherLog, CommandLineLinesWithTheTokenMasked) {
    testsupport::TempDir dir;
    ParseWithLauncherLog(
        dir.path(), {"--winid", "42", "--fromc", "web page", "--tokenc", "Zq81secretTokenValue"});

    EXPECT_EQ(theApp.m_nWinId, 42);
    EXPECT_EQ(theApp.m_strFrom, "web page");
    EXPECT_EQ(theApp.m_strToken, "Zq81secretTokenValue");

    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir.path() / "qor" / "logs")) {
        files.push_back(e.path());
    }
    ASSERT_EQ(files.size(), 1u);
    const std::regex name(R"(krn_integration_tests_log_\d{12}_000\.log)");
    EXPECT_TRUE(std::regex_match(files[0].filename().string(), name)) << files[0];

    const std::string bytes = testsupport::ReadFile(files[0]);
    EXPECT_EQ(bytes.find("secretToken"), std::string::npos);
    const std::string head = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d{4,}\] )";
    const std::regex expected(
        head + "LOG_ALARM [^\r\n]+\r\n" +  //
        head + "LOG_ALARM logger id=0 key=Main name=log path=./qor/logs/ level=1 display=true\r\n" +
        head + R"(LOG_INFO szCmdline:--winid 42 --fromc web\\ page --tokenc Zq\*\*\*\(20\)\r\n)" +
        head + R"(LOG_INFO winid:42,From:web page,token:Zq\*\*\*\(20\)\r\n)" +  //
        head + "LOG_INFO close launch\r\n");
    EXPECT_TRUE(std::regex_match(bytes, expected)) << bytes;
}

// The "ParseCmdLine:" line keeps a line feed after each message, the
// launcher's own; a line end inside a value is escaped, so it forges nothing.
TEST(LauncherLog, ParseCmdLineLineKeepsItsLineFeedsAndEscapesTheValues) {
    testsupport::TempDir dir;
    ParseWithLauncherLog(
        dir.path(), {"--x\r\n2024-03-01 09:05:07.042 [0001] LOG_INFO forged\xe2\x80\xa8", "-q"});

    std::string bytes;
    for (const auto& e : fs::directory_iterator(dir.path() / "qor" / "logs")) {
        bytes += testsupport::ReadFile(e.path());
    }
    EXPECT_NE(
        bytes.find(" LOG_INFO ParseCmdLine:undefined option: "
                   "--x\\x0d\\x0a2024-03-01 09:05:07.042 [0001] LOG_INFO forged\\xe2\\x80\\xa8\n"
                   "undefined short option: -q\n\r\n"),
        std::string::npos)
        << bytes;
    EXPECT_EQ(bytes.find("\n2024-03-01 09:05:07.042 [0001]"), std::string::npos) << bytes;
}

// Worker threads are detached and never joined: they may still log while the
// process ends. The process-wide facility must outlive them.
TEST(LauncherLog, DetachedThreadsLoggingAtExitDoNotCrash) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::TempDir dir;
    EXPECT_EXIT(
        {
            krnlog::SetConsoleOutput(false);
            fs::current_path(dir.path());
            krnlog::Facility& log = krnlog::Facility::Instance();
            log.Configure(kLogConfig);
            krnlog::g_mainLogger = log.FindLogger("Main");
            log.Start();
            for (int t = 0; t < 4; ++t) {
                std::thread([] {
                    for (long i = 0;; ++i) LOGI("m_ulnow:" << i << ",m_ultotal:" << i);
                }).detach();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
