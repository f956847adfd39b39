// DownloadEngine against the real test server on 127.0.0.1.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

#include "net/DownloadEngine.h"
#include "tests/support/TestServer.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::TestServer;

// Seeding with the length makes the content repeatable: a given size yields the same bytes on
// every run, while different sizes start from different seeds, so one test file cannot pass for
// another.
std::string RandomBytes(std::size_t n) {
    std::mt19937 gen(static_cast<unsigned>(n));
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(gen());
    return bytes;
}

// Members are destroyed in reverse order, so the engine goes first, then the server, and only then
// the directories they worked with. The engine is built by its member initializer, before SetUp
// runs; the server has to wait for SetUp because it needs the files in packages_.
class NetTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        // These are the only sizes that Url() and Expected() can be asked for. 999 and 1999 sit
        // just below a full thousand, which is what the counter test needs.
        for (std::size_t size : {999u, 1999u, 20000u, 300000u}) {
            testsupport::WriteFile(packages_.path() / Name(size), RandomBytes(size));
        }
        TestServer::Options options;
        options.packageDir = packages_.path();
        options.httpsPort = -1;  // no reports here
        server_ = std::make_unique<TestServer>(options);
        ASSERT_TRUE(server_->ok());
        engine_->Progress().received = 0;
        engine_->Progress().expected = 0;
    }
    static std::string Name(std::size_t size) { return std::to_string(size) + ".bin"; }
    std::string Url(std::size_t size, const std::string& query = "") const {
        return server_->HttpUrl("/package/" + Name(size) + query);
    }
    // Reads the served file back, so a test compares against what the server had on disk, not
    // against a second run of the generator.
    std::string Expected(std::size_t size) const { return ReadFile(packages_.path() / Name(size)); }

    TempDir packages_;
    TempDir work_;
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<DownloadEngine> engine_ = DownloadEngine::MakeSeparate(true, "");
};

TEST_F(NetTransfer, BodyInManyPiecesArrivesIntact) {
    // 20000 is no multiple of 3 or 4096, so those bodies end in a short piece: 6666 * 3 = 19998
    // leaves 2 bytes, 4 * 4096 = 16384 leaves 3616.
    for (const char* query : {"?piece=5", "?mode=chunked&piece=3", "?mode=chunked&piece=4096"}) {
        std::string body;
        EXPECT_EQ(engine_->FetchToMemory(Url(20000, query), body), 0) << query;
        EXPECT_EQ(body, Expected(20000)) << query;
    }
}

TEST_F(NetTransfer, CountersAreWholeThousandsOfBytes) {
    struct Case {
        std::size_t size;
        std::int32_t now, total;
    };
    // The counters drop the remainder and do not round: 999 gives 0, 1999 gives 1 and not 2,
    // 300000 gives exactly 300.
    for (const Case c : {Case{999, 0, 0}, Case{1999, 1, 1}, Case{300000, 300, 300}}) {
        const std::string path = (work_.path() / Name(c.size)).string();
        EXPECT_EQ(engine_->DownloadToFile(Url(c.size), path), 0);
        EXPECT_EQ(ReadFile(path), Expected(c.size));
        EXPECT_EQ(engine_->Progress().received, c.now) << c.size;
        EXPECT_EQ(engine_->Progress().expected, c.total) << c.size;
    }
}

// Each engine counts its own transfers only, also while they run at once; an
// engine that has not transferred anything shows nothing.
TEST_F(NetTransfer, EnginesKeepTheirOwnCounters) {
    const auto other = DownloadEngine::MakeSeparate(true, "");
    const auto idle = DownloadEngine::MakeSeparate(true, "");
    const std::string ours = (work_.path() / "ours.bin").string();
    const std::string theirs = (work_.path() / "theirs.bin").string();
    // Starts at a value that is not success. Only the worker writes it, and it is read after
    // join(), so it needs no atomic.
    int otherResult = -1;
    std::thread worker([&] {
        // Size over rate is 0.2 for this transfer (20000 / 100000) and for the one below (300000 /
        // 1500000), so the two overlap for most of their run.
        otherResult = other->DownloadToFile(Url(20000, "?piece=1000&rate=100000"), theirs);
    });
    // EXPECT and not ASSERT: a fatal failure would return from the test while the worker is still
    // joinable, and destroying such a thread ends the process.
    EXPECT_EQ(engine_->DownloadToFile(Url(300000, "?piece=16384&rate=1500000"), ours), 0);
    worker.join();
    EXPECT_EQ(otherResult, 0);
    EXPECT_EQ(engine_->Progress().received, 300);
    EXPECT_EQ(engine_->Progress().expected, 300);
    EXPECT_EQ(other->Progress().received, 20);
    EXPECT_EQ(other->Progress().expected, 20);
    EXPECT_EQ(idle->Progress().received, 0);
    EXPECT_EQ(idle->Progress().expected, 0);
}

TEST_F(NetTransfer, NoLengthKeepsTotalAtZeroWhileNowGrows) {
    std::atomic<bool> done{false};
    // Both maxima belong to the watcher until it is joined; the counters it samples are atomics
    // that the transfer updates meanwhile.
    std::int32_t maxTotal = 0;
    std::int32_t maxNowSeenDuring = 0;
    std::thread watcher([&] {
        while (!done) {
            maxTotal = std::max(maxTotal, engine_->Progress().expected.load());
            maxNowSeenDuring = std::max(maxNowSeenDuring, engine_->Progress().received.load());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const std::string path = (work_.path() / "nolength.bin").string();
    // The result is kept for later so that nothing can leave the test before the watcher is
    // stopped. At this rate the body takes about 300000 / 600000 = 0.5 of the rate's time unit,
    // long enough to be sampled in progress.
    const int result =
        engine_->DownloadToFile(Url(300000, "?mode=chunked&piece=16384&rate=600000"), path);
    // Must come before join(), since the watcher loops until it sees the flag.
    done = true;
    watcher.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(path), Expected(300000));
    EXPECT_EQ(maxTotal, 0);
    EXPECT_GT(maxNowSeenDuring, 0);
    EXPECT_EQ(engine_->Progress().expected, 0);
    EXPECT_EQ(engine_->Progress().received, 300);
}

// An HTTP error status is not a transfer error here: the call returns 0 and the file holds the
// server's 404 text. A caller cannot tell from the result alone that the package was missing.
TEST_F(NetTransfer, ErrorPageIsStoredAsTheFile) {
    const std::string path = (work_.path() / "missing.7z").string();
    EXPECT_EQ(engine_->DownloadToFile(server_->HttpUrl("/package/missing.7z"), path), 0);
    EXPECT_NE(ReadFile(path).find("404 Not Found"), std::string::npos);
}

TEST_F(NetTransfer, ResultLineGoesToStandardOutput) {
    const std::string path = (work_.path() / "out.bin").string();
    testing::internal::CaptureStdout();
    engine_->DownloadToFile(Url(999), path);
    engine_->DownloadToFile(Url(20000, "?mode=drop"), path);
    // One line per download, failed ones included; 18 is the number of CURLE_PARTIAL_FILE.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "download CURLcode:0\ndownload CURLcode:18\n");
}

TEST_F(NetTransfer, ConnectionDroppedHalfWayFails) {
    const std::string path = (work_.path() / "half.bin").string();
    EXPECT_EQ(engine_->DownloadToFile(Url(20000, "?mode=drop"), path), CURLE_PARTIAL_FILE);
    // The 10000 bytes that arrived stay in the file; a failed download does not remove it.
    EXPECT_EQ(ReadFile(path), Expected(20000).substr(0, 10000));
}

TEST_F(NetTransfer, WithoutHandleNothingHappens) {
    const auto bare = DownloadEngine::MakeSeparate(false, "");
    std::string body;
    EXPECT_EQ(bare->FetchToMemory(Url(999), body), CURLE_FAILED_INIT);
    EXPECT_TRUE(body.empty());
    const auto path = work_.path() / "never.bin";
    EXPECT_EQ(bare->DownloadToFile(Url(999), path.string()), CURLE_FAILED_INIT);
    // The refusal comes before the file is opened, so not even an empty one is left.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(NetTransfer, UnopenableFileFailsWithoutTransfer) {
    // No transfer would leave -1 in the counter, so finding it unchanged shows that the failed
    // open stopped the download before it began.
    engine_->Progress().received = -1;
    const auto path = work_.path() / "no-such-dir" / "x.bin";
    EXPECT_NE(engine_->DownloadToFile(Url(1999), path.string()), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(engine_->Progress().received, -1) << "a transfer ran";
}

TEST_F(NetTransfer, FetchGivesUpOnASilentServer) {
    std::string body;
    // The first limit covers connecting, the second a silent connection. The server does accept
    // here, so the short second limit is the one that must run out; the next test reverses the
    // proportions.
    EXPECT_EQ(engine_->FetchToMemory(Url(999, "?mode=silent"), body, {5000, 1000}),
              DownloadEngine::kFetchStalled);
}

// A listener whose backlog is full drops new connection attempts unanswered.
TEST_F(NetTransfer, FetchGivesUpWhenNoConnectionComes) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    // Port 0 was bound, so the kernel chose one; this reads it back for the URL.
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a connect() that gets no answer would otherwise hang the test.
        // Nobody calls accept(), so the queue stays full as long as these sockets are open, which
        // must be until the fetch has returned.
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(s, reinterpret_cast<sockaddr*>(&addr), len);
        fillers.push_back(s);
    }
    std::string body;
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x";
    EXPECT_EQ(engine_->FetchToMemory(url, body, {1000, 60000}),
              DownloadEngine::kFetchConnectTimedOut);
    for (int s : fillers) close(s);
    close(listener);
}

// Anything but http and https is refused before a byte moves: a
// configuration must not copy a local file in as the package, nor reach
// other services through dict, gopher or the like.
TEST_F(NetTransfer, OnlyHttpAndHttpsAreSpoken) {
    // The other schemes point at a port where something really listens, so a refused connection
    // cannot be mistaken for a refused protocol. The upper-case FILE checks that the scheme's case
    // makes no difference.
    const std::string port = std::to_string(server_->httpPort());
    for (const std::string& url :
         {std::string("file:///etc/passwd"), std::string("FILE:///etc/passwd"),
          "dict://127.0.0.1:" + port + "/d:x", "gopher://127.0.0.1:" + port + "/1x",
          "ftp://127.0.0.1:" + port + "/x", "tftp://127.0.0.1:" + port + "/x",
          "smb://127.0.0.1:" + port + "/s/x", "telnet://127.0.0.1:" + port}) {
        std::string body;
        EXPECT_EQ(engine_->FetchToMemory(url, body), CURLE_UNSUPPORTED_PROTOCOL) << url;
        EXPECT_EQ(body, "") << url;
        const std::string path = (work_.path() / "copy.bin").string();
        testing::internal::CaptureStdout();
        EXPECT_EQ(engine_->DownloadToFile(url, path), CURLE_UNSUPPORTED_PROTOCOL) << url;
        // The result line is printed for a refused URL too; 1 is CURLE_UNSUPPORTED_PROTOCOL.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "download CURLcode:1\n") << url;
        EXPECT_EQ(ReadFile(path), "") << url;
    }
}

// The configuration is read into memory: however much a server sends, the
// fetch holds at most its limit, whether the length is announced or not.
TEST_F(NetTransfer, FetchStopsAtItsBodyLimit) {
    constexpr std::size_t kMiB = 1024 * 1024;
    testsupport::WriteFile(packages_.path() / "exact.json", std::string(kMiB, ' '));
    // One byte past the limit: 1048576 bytes must pass and 1048577 must fail.
    testsupport::WriteFile(packages_.path() / "over.json", std::string(kMiB + 1, ' '));
    struct Case {
        std::string query;
        std::string file;
        int code;
    };
    // With chunked encoding no length is announced, so only counting the arriving bytes can catch
    // the excess. The endless case names the file that fits, so its failure comes from the mode
    // and not from the file.
    for (const Case& c : {Case{"", "exact.json", 0}, Case{"?mode=chunked", "exact.json", 0},
                          Case{"", "over.json", DownloadEngine::kFetchTooLarge},
                          Case{"?mode=chunked", "over.json", DownloadEngine::kFetchTooLarge},
                          Case{"?mode=endless", "exact.json", DownloadEngine::kFetchTooLarge}}) {
        std::string body;
        EXPECT_EQ(engine_->FetchToMemory(server_->HttpUrl("/package/" + c.file + c.query), body),
                  c.code)
            << c.file << c.query;
        EXPECT_LE(body.size(), kMiB) << c.file << c.query;
    }
    // The limit does not stay behind on the shared handle for the package.
    const std::string path = (work_.path() / "big.bin").string();
    EXPECT_EQ(engine_->DownloadToFile(server_->HttpUrl("/package/over.json"), path), 0);
    EXPECT_EQ(std::filesystem::file_size(path), kMiB + 1);
}

}  // namespace
