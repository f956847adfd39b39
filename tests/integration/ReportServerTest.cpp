// Event reports against the real HTTPS report endpoint on 127.0.0.1.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>
#include <regex>
#include <set>

#include "net/DownloadEngine.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestServer.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TestServer;

// Each test talks to a server of its own, whose log of received reports lies in a temporary
// directory. KRN_CA_FILE names that server's CA file, so that the engine accepts its certificate;
// a test that wants a refusal sets the variable again before it makes its engine.
class ReportServer : public ::testing::Test {
protected:
    void SetUp() override {
        TestServer::Options options;
        options.reportLog = dir_.path() / "reports.jsonl";
        server_ = std::make_unique<TestServer>(options);
        ASSERT_TRUE(server_->ok());
        setenv("KRN_CA_FILE", server_->caFile().c_str(), 1);
    }
    void TearDown() override { unsetenv("KRN_CA_FILE"); }

    // Sends one report; fails the test if the call does not come back.
    static void Report(DownloadEngine& engine, const std::string& type) {
        // The call runs on a thread of its own so that the wait can be bounded. The future from
        // std::async waits for that thread when it is destroyed, so the captured references stay
        // valid for the whole call.
        auto done = std::async(std::launch::async, [&] { engine.ReportEvent(type); });
        ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << type;
    }

    // Declared before the server and therefore destroyed after it, so the log's directory outlives
    // the process that writes there.
    testsupport::TempDir dir_;
    std::unique_ptr<TestServer> server_;
};

TEST_F(ReportServer, ServerVerifiesEveryReport) {
    const auto engine = DownloadEngine::MakeSeparate(true, server_->ReportUrl());
    const std::vector<std::string> types = {"launch_start",   "web_load",     "game_start",
                                            "download_start", "download_end", "decode_start",
                                            "decode_end",     "close launch"};
    // Each report is finished before the next one starts, so reports[i] below can be matched with
    // types[i].
    for (const std::string& type : types) Report(*engine, type);

    const std::vector<nlohmann::json> reports = server_->Reports();
    ASSERT_EQ(reports.size(), types.size());
    // regex_match has to cover the whole body, which fixes the order of the fields and rules out
    // extra ones. The MAC address may be empty, but if present must be six upper-case hex pairs,
    // while the sign is 32 lower-case hex digits.
    const std::regex pattern(
        "type=([a-z_ ]+)&device_model=d&os_ver=o&os_name=&mac_addr=(([0-9A-F]{2}:){5}[0-9A-F]{2})?"
        "&udid=\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}&app_ver=1\\.0\\.0&network=wifi"
        "&platform_tag=flash_launch&sign=[0-9a-f]{32}");
    std::set<std::string> udids;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const nlohmann::json& r = reports[i];
        const std::string body = r["body"];
        EXPECT_TRUE(r["sign_ok"].get<bool>()) << body;
        EXPECT_EQ(r["content_type"], "application/x-www-form-urlencoded");
        EXPECT_TRUE(std::regex_match(body, pattern)) << body;
        EXPECT_EQ(r["fields"]["type"], types[i]);
        udids.insert(r["fields"]["udid"].get<std::string>());
    }
    EXPECT_EQ(udids.size(), types.size()) << "every report carries a new udid";
    // The space in "close launch" must travel as it is, not as "+" or "%20". rfind with position 0
    // matches only at the very start of the body.
    EXPECT_EQ(
        reports.back()["body"].get<std::string>().rfind("type=close launch&device_model=d", 0), 0u);
}

TEST_F(ReportServer, UntrustedCertificateIsRefused) {
    // The system's bundle replaces the CA file from SetUp. It does not know the test server's CA,
    // so the handshake fails before any report is sent, and the call must still return.
    setenv("KRN_CA_FILE", "/etc/ssl/certs/ca-certificates.crt", 1);
    const auto engine = DownloadEngine::MakeSeparate(true, server_->ReportUrl());
    Report(*engine, "launch_start");
    EXPECT_TRUE(server_->Reports().empty());
}

TEST_F(ReportServer, UnansweringOrAbsentServerDoesNotHoldTheCaller) {
    // One address reaches the server in its silent mode, the other a port where normally nothing
    // listens. Both calls must return within the limit in Report, and neither leaves an entry in
    // the log.
    for (const std::string& url :
         {server_->ReportUrl() + "?mode=silent", std::string("https://127.0.0.1:1/log/log")}) {
        const auto engine = DownloadEngine::MakeSeparate(true, url);
        Report(*engine, "web_load");
    }
    EXPECT_TRUE(server_->Reports().empty());
}

// The answer goes to standard output escaped: the server can neither forge
// lines nor steer the terminal (cursor, colours, window title), even when the
// answer comes one byte at a time.
TEST_F(ReportServer, AnswerReachesStandardOutputEscaped) {
    // Percent-encoded for the query: a line break with a forged log line, terminal sequences, then
    // control characters and line separators in UTF-8, and last an ordinary character. Only that
    // last one may come out as raw bytes.
    const std::string answer =
        "%0D%0A2024-03-01%2009:05:07.042%20%5B0001%5D%20LOG_INFO%20forged%1B%5B2J%1B%5D0;owned%07"
        "%C2%85%E2%80%A8%E2%80%A9%C2%9B%E6%B8%B8";
    // With 65536 the whole answer fits in one piece; with 1 every multi-byte character is split.
    // The escaping must then remember bytes between pieces, since E2 80 A8 has to be escaped while
    // E6 B8 B8 has to pass unchanged.
    for (const std::string piece : {"65536", "1"}) {
        const auto engine = DownloadEngine::MakeSeparate(
            true, server_->ReportUrl() + "?piece=" + piece + "&answer=" + answer);
        ::testing::internal::CaptureStdout();
        Report(*engine, "launch_start");
        std::fflush(stdout);
        EXPECT_EQ(
            ::testing::internal::GetCapturedStdout(),
            "\\x0d\\x0a2024-03-01 09:05:07.042 [0001] LOG_INFO forged\\x1b[2J\\x1b]0;owned\\x07"
            "\\xc2\\x85\\xe2\\x80\\xa8\\xe2\\x80\\xa9\\xc2\\x9b\xe6\xb8\xb8")
            << piece;
    }
}

// An answer without end: its first 4 KiB are echoed, escaped (a character cut
// at the limit included), and the transfer ends there instead of filling
// standard output until the time limit.
TEST_F(ReportServer, AnEndlessAnswerIsEchoedOnlyUpToItsLimit) {
    struct Case {
        const char* answer;  // repeated by the server without end
        std::string echoed;  // what 4096 bytes of it give
    };
    std::string cut;  // 1365 whole characters, then the first byte of one
    for (int i = 0; i < 1365; ++i) cut += "\xe6\xb8\xb8";
    cut += "\xe6";
    const Case cases[] = {
        {"x", std::string(4096, 'x')},
        {"%1B",
         [] {
             std::string s;
             for (int i = 0; i < 4096; ++i) s += "\\x1b";
             return s;
         }()},
        {"%E6%B8%B8", cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const auto engine = DownloadEngine::MakeSeparate(
            true, server_->ReportUrl() + "?mode=endless&answer=" + c.answer);
        ::testing::internal::CaptureStdout();
        Report(*engine, "launch_start");
        std::fflush(stdout);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.size(), c.echoed.size());
        EXPECT_TRUE(out == c.echoed) << out.substr(0, 64);
    }
}

// The report address's host must be one the certificate names: an address by
// an IP address entry, a host name by a DNS entry. Windows checks the first
// kind itself (net/tls/Schannel.cpp); here OpenSSL does, to the same table.
TEST(ReportHostCheck, ArrivesOnlyWhereTheCertificateNamesTheHost) {
    struct Case {
        const char* what;
        const char* names;
        const char* host;
        bool arrives;
    };
    // Both hosts lead to the same machine, so a connection alone proves nothing and the
    // certificate's names decide. The last two cases show that an address entry does not vouch for
    // a host name, nor the other way round.
    const Case cases[] = {
        {"address named", "IP:127.0.0.1", "127.0.0.1", true},
        {"host name named", "DNS:localhost", "localhost", true},
        {"another address named", "IP:127.0.0.2", "127.0.0.1", false},
        {"address, only a host name named", "DNS:localhost", "127.0.0.1", false},
        {"host name, only the address named", "IP:127.0.0.1", "localhost", false},
    };
    // The names are fixed when the server is created, so every case starts its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        TestServer::Options options;
        options.reportLog = dir.path() / "reports.jsonl";
        options.certNames = c.names;
        TestServer server(options);
        ASSERT_TRUE(server.ok());
        // With this server's own CA accepted, a report that does not arrive is down to the name
        // and not to an unknown issuer.
        testsupport::ScopedEnv ca("KRN_CA_FILE", server.caFile().c_str());
        const std::string url = "https://" + std::string(c.host) + ":" +
                                std::to_string(server.httpsPort()) + "/log/log";
        DownloadEngine::MakeSeparate(true, url)->ReportEvent("launch_start");
        const std::vector<nlohmann::json> reports = server.Reports();
        EXPECT_EQ(reports.size(), c.arrives ? 1u : 0u);
        // A failed EXPECT does not end the case, so the first report is looked at only if there is
        // one.
        if (!reports.empty()) {
            EXPECT_TRUE(reports[0]["sign_ok"].get<bool>());
        }
    }
}

}  // namespace
