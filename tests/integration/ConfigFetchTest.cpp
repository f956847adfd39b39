// CheckDownloadConfig end to end: the real test server, the launcher's log,
// and the exit code of a failed start (each case in a child process).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "app/KRNLaunch.h"
#include "app/LauncherFront.h"
#include "log/Log.h"
#include "platform/CodePage.h"
#include "tests/support/TestServer.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TempDir;
using testsupport::TestServer;

// CheckDownloadConfig() joins path and packageName: "./qor" and "qor.7z" become the "./qor/qor.7z"
// that the first test expects as m_strPackagePath.
constexpr char kGoodConfig[] =
    R"({"gamePath":"http://127.0.0.1/package/kestrel52/qor.7z","path":"./qor","packageName":"qor.7z"})";

// The front's start-failure box, written to standard error for the death
// test to match; the window system is the window tests' business.
class BoxOnStandardError : public LauncherFront {
public:
    bool WindowWithTitleExists(const std::string&) override { return false; }
    bool RaiseOwnedWindow(std::int64_t, const std::string&, long) override { return false; }
    bool InitWindowSystem() override { return false; }
    void ShowStartFailure(const std::wstring& caption, const std::wstring& text) override {
        std::fprintf(stderr, "box:%s %s\n", platform::WideToUtf8(caption).value_or("?").c_str(),
                     platform::WideToUtf8(text).value_or("?").c_str());
    }
    int RunMainDialog(LauncherDialog&, LoginBridge&) override { return 0; }
};

// Runs in the child: logging as the launcher starts it, in `dir`, with the
// configuration's waits shortened.
void StartLauncherLogIn(const std::filesystem::path& dir, const std::string& configUrl) {
    if (chdir(dir.c_str()) != 0) std::_Exit(90);
    setenv("KRN_CONFIG_URL", configUrl.c_str(), 1);
    setenv("KRN_STALL_MS", "1000", 1);
    setenv("KRN_CONFIG_TIME_LIMIT_MS", "3000", 1);
    theApp.SetFront(std::make_unique<BoxOnStandardError>());
    std::filesystem::create_directories(dir / "qor/logs");
    krnlog::Facility& log = krnlog::Facility::Instance();
    log.Configure(kLogConfig);
    krnlog::g_mainLogger = log.FindLogger("Main");
    log.Start();
}

// Caps the child's address space at what it uses now plus `spareMiB`, so a
// fetch that keeps growing ends the child, not the machine.
void LimitMemoryGrowth(long spareMiB) {
    // The first number in statm is the size of the whole address space in pages, which is also
    // what RLIMIT_AS limits.
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // With 50000 pages of 4096 bytes and 256 MiB to spare, the limit is 204800000 + 268435456 =
    // 473235456 bytes. Call this after logging has started, so that memory taken by it counts as
    // used already.
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                         static_cast<rlim_t>(spareMiB) * 1024 * 1024;
    const rlimit cap{limit, limit};
    setrlimit(RLIMIT_AS, &cap);
}

// Everything the launcher logged in `dir`.
std::string LogText(const std::filesystem::path& dir) {
    return testsupport::ReadLogFiles(dir / "qor/logs");
}

class ConfigFetch : public ::testing::Test {
protected:
    // A null `config` leaves the document that TestServer::Options has by default.
    void StartServer(const char* config) {
        TestServer::Options options;
        if (config != nullptr) options.config = config;
        options.httpsPort = -1;
        server_ = std::make_unique<TestServer>(options);
        ASSERT_TRUE(server_->ok());
    }
    // The query asks the server for special behaviour, such as "?mode=silent".
    std::string ConfigUrl(const std::string& query = "") const {
        return server_->HttpUrl("/package/kestrel52/PCDownloadCfg.json" + query);
    }

    TempDir dir_;
    // Belongs to the test process and must outlive each EXPECT_EXIT, whose child fetches from it.
    std::unique_ptr<TestServer> server_;
};

TEST_F(ConfigFetch, GoodDocumentFillsTheValuesAndLogsThem) {
    StartServer(kGoodConfig);
    // The child's changes to theApp are lost to the parent, so the child compares the values
    // itself and reports the result as exit code 0 or 3. Stop() comes before std::_Exit(), which
    // runs no destructors that could finish the log.
    EXPECT_EXIT(
        {
            StartLauncherLogIn(dir_.path(), ConfigUrl("?mode=chunked&piece=3"));
            theApp.CheckDownloadConfig();
            krnlog::Facility::Instance().Stop();
            const bool ok = theApp.m_strPath == "./qor" &&
                            theApp.m_strGamePath == "http://127.0.0.1/package/kestrel52/qor.7z" &&
                            theApp.m_strPackagePath == "./qor/qor.7z";
            std::_Exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string log = LogText(dir_.path());
    const std::vector<std::string> lines = {
        "cfg check start", "check path:./qor",
        "check gamePath:http://127.0.0.1/package/kestrel52/qor.7z",
        "check packageName:./qor/qor.7z", "cfg check end"};
    // Each search starts where the previous line was found, which checks the order too. After a
    // missing line `at` is npos, so the lines behind it are reported as well.
    std::size_t at = 0;
    for (const std::string& line : lines) {
        at = log.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << " missing or out of order in\n" << log;
    }
}

TEST_F(ConfigFetch, EveryFailureEndsWithExitCodeOneAndOneLine) {
    StartServer("[\"not\", \"an object\"]");
    TestServer bad([] {
        TestServer::Options o;
        o.config = R"({"path":"./qor","gamePath":"G"})";
        o.httpsPort = -1;
        return o;
    }());
    const std::string badUrl = bad.HttpUrl("/package/kestrel52/PCDownloadCfg.json");
    TestServer outside([] {
        TestServer::Options o;
        o.config = R"({"path":"../../.config/autostart","gamePath":"G","packageName":"p.7z"})";
        o.httpsPort = -1;
        return o;
    }());
    TestServer engineName([] {
        TestServer::Options o;
        o.config = R"({"path":"./qor","gamePath":"G","packageName":"7za.dll"})";
        o.httpsPort = -1;
        return o;
    }());
    struct Case {
        std::string url;
        std::string line;
        bool unreachable;  // which box the player gets
    };
    const Case cases[] = {
        {"http://127.0.0.1:1/package/kestrel52/PCDownloadCfg.json",
         "cfg check err:Couldn't connect to server", true},
        {ConfigUrl("?mode=silent"), "cfg check err:package server sent nothing for 1 s", true},
        // A byte every quarter second never stalls; the whole fetch has its limit.
        {ConfigUrl("?piece=1&rate=4"),
         "cfg check err:package server did not send the configuration within 3 s", true},
        {server_->HttpUrl("/package/kestrel52/missing.json"),
         "cfg check err:invalid JSON at byte 1", false},
        {ConfigUrl(), "cfg check err:document is not a JSON object", false},
        {badUrl, "cfg check err:missing string member packageName", false},
        // A body without end is cut at 1 MiB, in bounded memory.
        {ConfigUrl("?mode=endless"), "cfg check err:configuration document is larger than 1 MiB",
         false},
        {"file:///etc/passwd", "cfg check err:Unsupported protocol", true},
        {outside.HttpUrl("/package/kestrel52/PCDownloadCfg.json"),
         "cfg check err:path leaves the install directory", false},
        {engineName.HttpUrl("/package/kestrel52/PCDownloadCfg.json"),
         "cfg check err:packageName names the launcher's own 7za.dll", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        EXPECT_EXIT(
            {
                StartLauncherLogIn(dir.path(), c.url);
                LimitMemoryGrowth(256);
                theApp.CheckDownloadConfig();
                std::_Exit(0);
            },
            // The player reads why before the launcher ends.
            ::testing::ExitedWithCode(1),
            c.unreachable ? "box:提示 无法连接服务器，请检查网络后重新打开"
                          : "box:提示 服务器配置有误，请稍后重新打开")
            << c.url;
        const std::string log = LogText(dir.path());
        EXPECT_NE(log.find("cfg check start"), std::string::npos) << log;
        EXPECT_NE(log.find(c.line), std::string::npos) << c.line << " not in\n" << log;
        EXPECT_EQ(log.find("check path:"), std::string::npos) << log;
    }
}

}  // namespace
