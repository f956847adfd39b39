// The package check (size and SHA-256 taken while the bytes are written) and
// the continued download, against the test server on 127.0.0.1.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "net/DownloadEngine.h"
#include "tests/support/TestServer.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::TestServer;

constexpr std::size_t kSize = 300000;

PackageIntegrity Promise(std::optional<std::uint64_t> size, std::string sha256) {
    PackageIntegrity promise;
    promise.size = size;
    promise.sha256 = std::move(sha256);
    return promise;
}

class PackageDownload : public ::testing::Test {
protected:
    void SetUp() override {
        std::mt19937 gen(7);
        std::string bytes(kSize, '\0');
        for (char& c : bytes) c = static_cast<char>(gen());
        testsupport::WriteFile(served_.path() / "game.7z", bytes);
        package_ = bytes;
        sha256_ = testsupport::Sha256Sum(served_.path() / "game.7z");
        ASSERT_EQ(sha256_.size(), 64u);
        TestServer::Options options;
        options.packageDir = served_.path();
        options.requestLog = served_.path() / "requests.log";
        options.httpsPort = -1;
        server_ = std::make_unique<TestServer>(options);
        ASSERT_TRUE(server_->ok());
    }
    std::string Url(const std::string& query = "") const {
        return server_->HttpUrl("/package/game.7z" + query);
    }
    PackageIntegrity Both() const { return Promise(kSize, sha256_); }
    // The request lines since the last call.
    std::vector<std::string> Requests() {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(served_.path() / "requests.log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::vector<std::string> fresh(lines.begin() + static_cast<long>(seen_), lines.end());
        seen_ = lines.size();
        return fresh;
    }
    // A partial package on disk, as an interrupted download leaves it.
    void LeaveHalf() {
        const DownloadOutcome cut = engine_->DownloadPackage(Url("?mode=drop"), path_, Both());
        ASSERT_EQ(cut.code, CURLE_PARTIAL_FILE);
        ASSERT_FALSE(cut.mismatch);
        ASSERT_EQ(ReadFile(path_), package_.substr(0, kSize / 2));
        Requests();
    }

    TempDir served_;
    TempDir work_;
    std::string package_;
    std::string sha256_;
    std::string path_ = (work_.path() / "game.7z").string();
    std::size_t seen_ = 0;
    std::unique_ptr<TestServer> server_;
    std::unique_ptr<DownloadEngine> engine_ = DownloadEngine::MakeSeparate(true, "");
};

TEST_F(PackageDownload, CheckedPackageArrivesWhole) {
    for (const PackageIntegrity& check :
         {Promise(std::nullopt, ""), Promise(kSize, ""), Promise(std::nullopt, sha256_), Both()}) {
        for (const char* query : {"", "?mode=chunked&piece=1000"}) {
            const DownloadOutcome outcome = engine_->DownloadPackage(Url(query), path_, check);
            EXPECT_TRUE(outcome.Ok()) << query << " " << outcome.code << " " << outcome.received;
            EXPECT_EQ(ReadFile(path_), package_) << query;
        }
    }
}

// Each failed check names what was promised and what came, and leaves no
// package behind to be unpacked.
TEST_F(PackageDownload, FailedCheckRemovesThePackage) {
    const std::string zeros(64, '0');
    struct Case {
        PackageIntegrity check;
        std::string query;
        std::string expected, received;
    };
    const Case cases[] = {
        {Promise(std::nullopt, zeros), "", "sha256 " + zeros, "sha256 " + sha256_},
        {Promise(kSize, zeros), "?mode=chunked", "sha256 " + zeros, "sha256 " + sha256_},
        {Promise(kSize + 1, ""), "", "size 300001", "size 300000"},
        {Promise(kSize + 1, sha256_), "?mode=chunked", "size 300001", "size 300000"},
        // More than promised: the transfer stops at the promise.
        {Promise(1000, sha256_), "?piece=500", "size 1000", "more than 1000 bytes"},
        {Promise(0, ""), "", "size 0", "more than 0 bytes"},
    };
    for (const Case& c : cases) {
        testsupport::WriteFile(path_, "old");
        const DownloadOutcome outcome = engine_->DownloadPackage(Url(c.query), path_, c.check);
        EXPECT_TRUE(outcome.mismatch) << c.expected;
        EXPECT_FALSE(outcome.Ok()) << c.expected;
        EXPECT_EQ(outcome.expected, c.expected);
        EXPECT_EQ(outcome.received, c.received);
        EXPECT_FALSE(fs::exists(path_)) << c.expected;
    }
}

// An interrupted download is continued where it stopped; the progress shows
// the whole file.
TEST_F(PackageDownload, PartialPackageContinuesWithARange) {
    LeaveHalf();
    engine_->Progress().received = 0;
    const DownloadOutcome outcome = engine_->DownloadPackage(Url(), path_, Both());
    EXPECT_TRUE(outcome.Ok()) << outcome.code << " " << outcome.received;
    EXPECT_TRUE(outcome.resumed);
    EXPECT_EQ(ReadFile(path_), package_);
    EXPECT_EQ(Requests(), std::vector<std::string>{"GET /package/game.7z range=bytes=150000-"});
    EXPECT_EQ(engine_->Progress().received, 300);
    EXPECT_EQ(engine_->Progress().expected, 300);
}

// The engine's handle is reused: nothing of a continued download (its range,
// its file, its counters) reaches the next transfer on it.
TEST_F(PackageDownload, NextTransferOnTheHandleStartsClean) {
    LeaveHalf();
    ASSERT_TRUE(engine_->DownloadPackage(Url(), path_, Both()).resumed);
    Requests();
    engine_->Progress().received = -1;
    std::string body;
    EXPECT_EQ(engine_->FetchToMemory(Url(), body), 0);
    EXPECT_EQ(body.size(), package_.size());
    EXPECT_TRUE(body == package_);
    EXPECT_EQ(Requests(), std::vector<std::string>{"GET /package/game.7z"});
    EXPECT_EQ(ReadFile(path_), package_);
    EXPECT_EQ(engine_->Progress().received, -1) << "the fetch moved the download's counters";
}

// A server that answers a range with the whole file is as good: the kept
// part is dropped, no second request.
TEST_F(PackageDownload, ServerIgnoringTheRangeGivesAFullDownload) {
    LeaveHalf();
    const DownloadOutcome outcome = engine_->DownloadPackage(Url("?range=ignore"), path_, Both());
    EXPECT_TRUE(outcome.Ok()) << outcome.code << " " << outcome.received;
    EXPECT_FALSE(outcome.resumed);
    EXPECT_EQ(ReadFile(path_), package_);
    EXPECT_EQ(Requests(),
              std::vector<std::string>{"GET /package/game.7z?range=ignore range=bytes=150000-"});
}

// A kept part that does not belong to the package fails the check at the
// end; one full download repairs it.
TEST_F(PackageDownload, SpoiledPartialPackageIsFetchedAgainWhole) {
    LeaveHalf();
    std::string spoiled = package_.substr(0, kSize / 2);
    spoiled[1234] = static_cast<char>(spoiled[1234] ^ 0x20);
    testsupport::WriteFile(path_, spoiled);
    const DownloadOutcome outcome = engine_->DownloadPackage(Url(), path_, Both());
    EXPECT_TRUE(outcome.Ok()) << outcome.code << " " << outcome.received;
    EXPECT_EQ(ReadFile(path_), package_);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"GET /package/game.7z range=bytes=150000-",
                                                    "GET /package/game.7z"}));
}

// Only a file shorter than the promised size, with both members given, is
// continued; anything else starts from the beginning.
TEST_F(PackageDownload, OtherFilesAreDownloadedFromTheStart) {
    struct Case {
        const char* name;
        std::string onDisk;
        PackageIntegrity check;
    };
    const Case cases[] = {
        {"size only", package_.substr(0, 1000), Promise(kSize, "")},
        {"sha256 only", package_.substr(0, 1000), Promise(std::nullopt, sha256_)},
        {"no check", package_.substr(0, 1000), Promise(std::nullopt, "")},
        {"already full length", std::string(kSize, 'x'), Both()},
        {"longer", package_ + "tail", Both()},
        {"empty", "", Both()},
    };
    for (const Case& c : cases) {
        testsupport::WriteFile(path_, c.onDisk);
        Requests();
        const DownloadOutcome outcome = engine_->DownloadPackage(Url(), path_, c.check);
        EXPECT_TRUE(outcome.Ok()) << c.name;
        EXPECT_FALSE(outcome.resumed) << c.name;
        EXPECT_EQ(ReadFile(path_), package_) << c.name;
        EXPECT_EQ(Requests(), std::vector<std::string>{"GET /package/game.7z"}) << c.name;
    }
}

// A transfer that fails again keeps what it has, ready for the next start.
TEST_F(PackageDownload, ContinuedDownloadThatDropsAgainKeepsItsBytes) {
    LeaveHalf();
    const DownloadOutcome outcome = engine_->DownloadPackage(Url("?mode=drop"), path_, Both());
    EXPECT_EQ(outcome.code, CURLE_PARTIAL_FILE);
    EXPECT_FALSE(outcome.mismatch);
    // Half of the remaining half arrived after the kept half.
    EXPECT_EQ(ReadFile(path_), package_.substr(0, kSize * 3 / 4));
}

// Whatever was planted at the package's name, or among its folders, is never
// written through: the download puts a file of its own in its place, or
// fails. The names are relative, as the launcher's "./qor/<packageName>".
TEST_F(PackageDownload, PlantedNamesAreNeverWrittenThrough) {
    const fs::path saved = fs::current_path();
    fs::current_path(work_.path());
    const fs::path victim = work_.path() / "7za.dll";
    const std::string half = package_.substr(0, kSize / 2);
    const auto link_to_victim = [] { fs::create_symlink("../7za.dll", "qor/game.7z"); };
    struct Case {
        const char* name;
        std::string victimBytes;
        std::function<void()> plant;
        bool arrives;  // the package lands as a regular file of its own
    };
    const Case cases[] = {
        {"link to another file", "the engine", link_to_victim, true},
        {"link to a shorter file, which looks like a partial package", half, link_to_victim, true},
        {"second name of another file", half, [&] { fs::create_hard_link(victim, "qor/game.7z"); },
         true},
        {"partial package of another user", half,
         [&] {
             if (geteuid() != 0) return;  // only root can give a file away
             fs::copy_file(victim, "qor/game.7z");
             ASSERT_EQ(0, chown("qor/game.7z", 65534, 65534));
         },
         true},
        {"link among the folders", half,
         [&] {
             fs::remove("qor");
             fs::create_directory("elsewhere");
             fs::create_directory_symlink("elsewhere", "qor");
         },
         false},
        {"folder at the name", half, [] { fs::create_directory("qor/game.7z"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(work_.path())) fs::remove_all(entry);
        fs::create_directory("qor");
        testsupport::WriteFile(victim, c.victimBytes);
        c.plant();
        const DownloadOutcome outcome = engine_->DownloadPackage(Url(), "./qor/game.7z", Both());
        EXPECT_TRUE(ReadFile(victim) == c.victimBytes) << "the file behind the name was written";
        EXPECT_FALSE(fs::exists("elsewhere/game.7z"));
        EXPECT_FALSE(outcome.resumed);
        if (c.arrives) {
            EXPECT_TRUE(outcome.Ok()) << outcome.code << " " << outcome.received;
            struct stat st {};
            ASSERT_EQ(0, lstat("qor/game.7z", &st));
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_uid, geteuid());
            EXPECT_EQ(st.st_nlink, 1u);
            EXPECT_TRUE(ReadFile("qor/game.7z") == package_);
        } else {
            EXPECT_NE(outcome.code, 0);
        }
    }
    fs::current_path(saved);
}

// The file is written on a thread of its own: a write that fails there
// (a full disk; here the file size limit, which fails a write the same way)
// still fails the download, whatever the check would say.
TEST_F(PackageDownload, FailedWriteFailsTheDownload) {
    rlimit old{};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    rlimit small = old;
    small.rlim_cur = kSize / 3;
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);  // EFBIG instead of the signal
    std::vector<DownloadOutcome> outcomes;
    if (setrlimit(RLIMIT_FSIZE, &small) == 0) {
        for (const PackageIntegrity& check : {Promise(std::nullopt, ""), Both()}) {
            outcomes.push_back(engine_->DownloadPackage(Url(), path_, check));
        }
        setrlimit(RLIMIT_FSIZE, &old);
    }
    std::signal(SIGXFSZ, oldSignal);
    ASSERT_EQ(outcomes.size(), 2u);
    for (const DownloadOutcome& outcome : outcomes) {
        EXPECT_EQ(outcome.code, CURLE_WRITE_ERROR);
        EXPECT_FALSE(outcome.mismatch);
    }
}

}  // namespace
