// The package worker end to end: a real HTTP server on 127.0.0.1 serves the
// package, the real engine payload unpacks it; the status texts and warning
// boxes are recorded instead of shown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "app/GameState.h"
#include "app/Install.h"
#include "app/KRNLaunch.h"
#include "app/PackageRoom.h"
#include "app/PackageWorker.h"
#include "net/DownloadEngine.h"
#include "tests/integration/InstallLog.h"
#include "tests/integration/WorkerRig.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestServer.h"
#include "tests/support/TestSupport.h"
#include "util/Resources.h"

namespace fs = std::filesystem;

namespace {

using workerrig::FileServer;
using workerrig::Recorder;

const std::wstring kErrorBox = L"提示|下载出错请重新打开";
const std::wstring kRetrying = L"正在重试...";
const std::wstring kDownloading = L"下载中";

// The status texts of `retries` retries, each pause and the try after it.
std::vector<std::wstring> RetryTexts(int retries) {
    std::vector<std::wstring> texts;
    for (int i = 0; i < retries; ++i) {
        texts.push_back(kRetrying);
        texts.push_back(kDownloading);
    }
    return texts;
}

std::size_t Lines(const std::vector<std::string>& log, const std::string& prefix) {
    return static_cast<std::size_t>(std::count_if(
        log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

class Worker : public ::testing::Test {
protected:
    void SetUp() override {
        saved_cwd_ = fs::current_path();
        install_ = dir_.path() / "install";
        served_ = dir_.path() / "served";
        fs::create_directories(install_ / "qor");
        fs::create_directories(served_);
        fs::current_path(install_);
        ASSERT_TRUE(WriteResourceToFile(kEnginePathWide, 141, AppResourceModule(), L"DLL"));
        config_.m_strPackagePath = "./qor/game.7z";
        config_.m_strPath = (dir_.path() / "game dir").string();
        g_bGameReady = false;
    }
    void TearDown() override { fs::current_path(saved_cwd_); }

    void ServePackage(const std::string& switches = "") {
        const fs::path src = dir_.path() / "src";
        fs::remove(served_ / "game.7z");
        fs::create_directories(src / "data");
        testsupport::WriteFile(src / "qor.exe", "game\n");
        testsupport::WriteFile(src / "data/中文.txt", std::string(100000, 'q'));
        ASSERT_EQ(0, testsupport::Run("cd '" + src.string() + "' && 7zz a " + switches + " '" +
                                      (served_ / "game.7z").string() + "' . >/dev/null"));
    }

    // Runs the worker on its own thread, as the window starts it, in the
    // thread locale `locale` when one is given.
    Recorder Run(const std::string& url, const char* locale = nullptr) {
        config_.m_strGamePath = url;
        Recorder r;
        int code = 0;
        std::thread([&] {
            if (locale == nullptr) {
                code = RunPackageSequence(r, r, config_, DownloadEngine::GetInstance());
            } else {
                testsupport::WithThreadLocale(locale, [&] {
                    code = RunPackageSequence(r, r, config_, DownloadEngine::GetInstance());
                });
            }
        }).join();
        EXPECT_EQ(1, code);
        EXPECT_TRUE(g_bGameReady);
        return r;
    }

    // Short waits: a refused or broken download is tried again five times.
    testsupport::ScopedEnv pause_{"KRN_RETRY_PAUSE_MS", "20"};
    testsupport::ScopedEnv stall_{"KRN_STALL_MS", "1000"};
    testsupport::TempDir dir_;
    fs::path saved_cwd_, install_, served_;
    DownloadConfig config_;
};

TEST_F(Worker, DownloadsAndUnpacksThePackage) {
    ServePackage();
    FileServer server(served_);
    installtest::StartLog();
    const Recorder r = Run(server.Url("game.7z"));
    const std::vector<std::string> expected_log = {
        "download start",  "download end",
        "7z decode start", " packageName:./qor/game.7z, path:" + config_.m_strPath,
        "7z decode end",   "7z decode end2"};
    EXPECT_EQ(expected_log, installtest::StopLogAndReadInfo(install_));
    EXPECT_EQ((std::vector<std::wstring>{L"正在安装...", L"下载完成"}), r.texts);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ("game\n", testsupport::ReadFile(fs::path(config_.m_strPath) / "qor.exe"));
    EXPECT_EQ(std::string(100000, 'q'),
              testsupport::ReadFile(fs::path(config_.m_strPath) / "data/中文.txt"));
    // The downloaded archive is kept.
    EXPECT_EQ(testsupport::ReadFile(served_ / "game.7z"),
              testsupport::ReadFile(install_ / "qor/game.7z"));
}

TEST_F(Worker, FailuresEndWithTheWarningBox) {
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::string file;  // "" : a server that is not there
        std::vector<std::wstring> texts;
    } kCases[] = {
        // Refused six times: the first try and its five retries.
        {"no server", [] {}, "", RetryTexts(5)},
        {"404 page", [] {}, "missing.7z", {L"正在安装..."}},
        {"damaged package",
         [&] {
             ServePackage("-m0=Copy");
             fs::resize_file(served_ / "game.7z", fs::file_size(served_ / "game.7z") - 300);
         },
         "game.7z",
         {L"正在安装..."}},
        {"damaged after the game file",
         [&] {
             const fs::path src = dir_.path() / "src";
             fs::remove(served_ / "game.7z");
             fs::create_directories(src);
             testsupport::WriteFile(src / "qor.exe", "game\n");
             testsupport::WriteFile(src / "z.bin", std::string(100000, 'z'));
             const std::string pack = "cd '" + src.string() + "' && 7zz a -m0=Copy '" +
                                      (served_ / "game.7z").string() + "' ";
             ASSERT_EQ(0, testsupport::Run(pack + "qor.exe >/dev/null"));
             ASSERT_EQ(0, testsupport::Run(pack + "z.bin >/dev/null"));
             std::string bytes = testsupport::ReadFile(served_ / "game.7z");
             bytes[bytes.size() / 2] ^= 0x55;
             testsupport::WriteFile(served_ / "game.7z", bytes);
         },
         "game.7z",
         {L"正在安装..."}},
        {"missing engine",
         [&] {
             ServePackage();
             fs::remove(install_ / "qor/7za.dll");
         },
         "game.7z",
         {L"正在安装..."}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        g_bGameReady = false;
        c.prepare();
        const auto outside_before = fs::exists(dir_.path() / "src") ? 1 : 0;
        std::string url = "http://127.0.0.1:1/game.7z";
        std::unique_ptr<FileServer> server;
        if (!c.file.empty()) {
            server = std::make_unique<FileServer>(served_);
            url = server->Url(c.file);
        }
        const Recorder r = Run(url);
        EXPECT_EQ(c.texts, r.texts);
        EXPECT_EQ(std::vector<std::wstring>{kErrorBox}, r.boxes);
        EXPECT_FALSE(fs::exists(fs::path(config_.m_strPath) / "qor.exe"));
        EXPECT_EQ(outside_before, fs::exists(dir_.path() / "src") ? 1 : 0);
        if (!c.file.empty()) {
            // Whatever arrived stays on disk under the package name.
            EXPECT_TRUE(fs::exists(install_ / "qor/game.7z"));
        }
    }
}

// A download that breaks off or stalls is tried again in the same run, inside
// one "download start" / "download end", each retry logged with its cause; a
// package with its check continues with a range request, any other starts
// over. A fault that does not heal ends in the warning box after five retries.
TEST_F(Worker, BrokenAndStalledDownloadsAreTriedAgain) {
    ServePackage();
    const fs::path requests = dir_.path() / "requests.txt";
    testsupport::TestServer::Options options;
    options.packageDir = served_;
    options.requestLog = requests;
    options.httpsPort = -1;
    testsupport::TestServer server(options);
    ASSERT_TRUE(server.ok());
    const auto size = fs::file_size(served_ / "game.7z");
    const std::string sha256 = testsupport::Sha256Sum(served_ / "game.7z");
    const struct {
        const char* name;
        const char* query;
        bool checked;  // size and sha256 in the configuration
        int retries;
        const char* cause;
        bool installed;
    } kCases[] = {
        {"dropped twice", "?mode=drop&times=2", false, 2, "Transferred a partial file (18)", true},
        {"stalled once", "?mode=stall&times=1", true, 1, "package server sent nothing for 1 s",
         true},
        {"dropped every time", "?mode=drop", true, 5, "Transferred a partial file (18)", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        g_bGameReady = false;
        fs::remove_all(config_.m_strPath);
        fs::remove_all(install_ / "qor/logs");
        fs::remove(install_ / "qor/game.7z");
        fs::remove(requests);
        config_.m_nPackageSize = c.checked ? std::optional<std::uint64_t>(size) : std::nullopt;
        config_.m_strPackageSha256 = c.checked ? sha256 : "";
        installtest::StartLog();
        const Recorder r = Run(server.HttpUrl(std::string("/package/game.7z") + c.query));
        const std::vector<std::string> log = installtest::StopLogAndReadInfo(install_);

        EXPECT_EQ(Lines(log, "download start"), 1u);
        EXPECT_EQ(Lines(log, "download end"), 1u);
        EXPECT_EQ(Lines(log, "download retry "), static_cast<std::size_t>(c.retries));
        const std::string first = "download retry 1 of 5 in 0.02 s: " + std::string(c.cause);
        EXPECT_EQ(Lines(log, first), 1u) << first;
        const std::vector<std::string> gets = testsupport::ReadLines(requests);
        EXPECT_EQ(gets.size(), static_cast<std::size_t>(c.retries + 1));
        // Every retry of a checked package asks for the rest only.
        for (std::size_t i = 1; i < gets.size(); ++i) {
            EXPECT_EQ(gets[i].find(" range=bytes=") != std::string::npos, c.checked) << gets[i];
        }
        std::vector<std::wstring> texts = RetryTexts(c.retries);
        if (c.installed) {
            texts.insert(texts.end(), {L"正在安装...", L"下载完成"});
            EXPECT_TRUE(r.boxes.empty());
            EXPECT_EQ("game\n", testsupport::ReadFile(fs::path(config_.m_strPath) / "qor.exe"));
        } else {
            EXPECT_EQ(std::vector<std::wstring>{kErrorBox}, r.boxes);
            EXPECT_FALSE(fs::exists(fs::path(config_.m_strPath) / "qor.exe"));
        }
        EXPECT_EQ(texts, r.texts);
    }
}

// A package file that is already whole and checked is unpacked without a
// request; one that differs by a byte, or cannot be checked, is downloaded.
TEST_F(Worker, CompleteCheckedPackageIsNotDownloadedAgain) {
    ServePackage();
    const fs::path requests = dir_.path() / "requests.txt";
    testsupport::TestServer::Options options;
    options.packageDir = served_;
    options.requestLog = requests;
    options.httpsPort = -1;
    testsupport::TestServer server(options);
    ASSERT_TRUE(server.ok());
    const std::string bytes = testsupport::ReadFile(served_ / "game.7z");
    const std::string sha256 = testsupport::Sha256Sum(served_ / "game.7z");
    std::string changed = bytes;
    changed[changed.size() / 2] ^= 0x01;
    const struct {
        const char* name;
        std::string onDisk;
        bool withSha256;
        std::size_t gets;
    } kCases[] = {
        {"complete and checked", bytes, true, 0},
        {"one byte differs", changed, true, 1},
        {"no sha256 to check it by", bytes, false, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        g_bGameReady = false;
        fs::remove_all(config_.m_strPath);
        fs::remove_all(install_ / "qor/logs");
        fs::remove(requests);
        testsupport::WriteFile(install_ / "qor/game.7z", c.onDisk);
        config_.m_nPackageSize = bytes.size();
        config_.m_strPackageSha256 = c.withSha256 ? sha256 : "";
        installtest::StartLog();
        const Recorder r = Run(server.HttpUrl("/package/game.7z"));
        const std::vector<std::string> log = installtest::StopLogAndReadInfo(install_);
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_EQ("game\n", testsupport::ReadFile(fs::path(config_.m_strPath) / "qor.exe"));
        EXPECT_EQ(testsupport::ReadLines(requests).size(), c.gets);
        EXPECT_EQ(Lines(log, "download skipped: ./qor/game.7z is complete and checked"),
                  c.gets == 0 ? 1u : 0u);
        EXPECT_EQ(Lines(log, "download start"), 1u);
        EXPECT_EQ(testsupport::ReadFile(install_ / "qor/game.7z"), bytes);
    }
}

// A package larger than the room left is refused before a byte is written:
// the box says how much is missing, nothing is requested or created.
TEST_F(Worker, PackageLargerThanTheFreeRoomIsNotDownloaded) {
    const std::optional<std::uint64_t> free = FreeRoom("./qor");
    ASSERT_TRUE(free);
    const std::uint64_t missing = 5ull * 1024 * 1024 * 1024 * 1024;  // 5 TiB
    config_.m_nPackageSize = *free + missing;
    installtest::StartLog();
    // Nobody listens there: a request would end in retries and the error box.
    const Recorder r = Run("http://127.0.0.1:1/package/game.7z");
    const std::vector<std::string> log = installtest::StopLogAndReadInfo(install_);
    // The free room moves a little while the test runs; the text names whole MB.
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].rfind(L"提示|磁盘空间不足，还需 ", 0), 0u) << r.boxes[0].size();
    EXPECT_NE(r.boxes[0].find(L" MB，请清理后重新打开"), std::wstring::npos);
    EXPECT_TRUE(r.texts.empty());
    EXPECT_EQ(Lines(log, "download refused: the package needs "), 1u);
    EXPECT_EQ(Lines(log, "download retry "), 0u);
    EXPECT_FALSE(fs::exists(install_ / "qor/game.7z"));
}

// A package address of another scheme is refused by the transfer itself: a
// good archive on the local disk is neither copied in nor unpacked.
TEST_F(Worker, LocalFileAsPackageAddressIsRefused) {
    ServePackage();
    installtest::StartLog();
    testing::internal::CaptureStdout();
    const Recorder r = Run("file://" + (served_ / "game.7z").string());
    const std::string out = testing::internal::GetCapturedStdout();
    const std::vector<std::string> log = installtest::StopLogAndReadInfo(install_);
    EXPECT_NE(out.find("download CURLcode:1\n"), std::string::npos) << out;
    EXPECT_EQ((std::vector<std::string>{"download start", "download end"}), log);
    EXPECT_EQ(std::vector<std::wstring>{kErrorBox}, r.boxes);
    EXPECT_TRUE(r.texts.empty());
    EXPECT_EQ(testsupport::ReadFile(install_ / "qor/game.7z"), "");
    EXPECT_FALSE(fs::exists(fs::path(config_.m_strPath) / "qor.exe"));
}

// A package that is not the promised one is removed and never unpacked; the
// player gets the warning box, the log has both values.
TEST_F(Worker, PackageFailingItsCheckIsNeverUnpacked) {
    ServePackage();
    FileServer server(served_);
    const std::string sha256 = testsupport::Sha256Sum(served_ / "game.7z");
    const auto size = fs::file_size(served_ / "game.7z");
    const std::string zeros(64, '0');
    struct Case {
        std::optional<std::uint64_t> size;
        std::string sha256;
        std::string logLine;  // empty: the package is good
    };
    const Case cases[] = {
        {size, zeros,
         "package check failed: expected sha256 " + zeros + ", received sha256 " + sha256},
        {size - 1, "",
         "package check failed: expected size " + std::to_string(size - 1) +
             ", received more than " + std::to_string(size - 1) + " bytes"},
        {size, sha256, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logLine);
        g_bGameReady = false;
        fs::remove_all(config_.m_strPath);
        fs::remove_all(install_ / "qor/logs");
        config_.m_nPackageSize = c.size;
        config_.m_strPackageSha256 = c.sha256;
        installtest::StartLog();
        const Recorder r = Run(server.Url("game.7z"));
        const std::vector<std::string> log = installtest::StopLogAndReadInfo(install_);
        if (c.logLine.empty()) {
            EXPECT_TRUE(r.boxes.empty());
            EXPECT_TRUE(fs::exists(fs::path(config_.m_strPath) / "qor.exe"));
            continue;
        }
        EXPECT_EQ(std::vector<std::wstring>{kErrorBox}, r.boxes);
        EXPECT_TRUE(r.texts.empty());
        EXPECT_EQ((std::vector<std::string>{"download start", "download end", c.logLine}), log);
        EXPECT_FALSE(fs::exists(install_ / "qor/game.7z"));
        EXPECT_FALSE(fs::exists(config_.m_strPath));
    }
}

// Whatever was put at the engine's place (by a download, a neighbour, a
// link) is replaced by the launcher's own engine before it is loaded.
TEST_F(Worker, ForeignEngineFileIsReplacedBeforeLoading) {
    ServePackage();
    FileServer server(served_);
    const fs::path engine = install_ / "qor/7za.dll";
    const std::string payload = testsupport::ReadFile(engine);
    const fs::path outside = dir_.path() / "outside.so";
    const struct {
        const char* name;
        std::function<void()> plant;
    } kCases[] = {
        {"junk", [&] { testsupport::WriteFile(engine, "MZ not the engine"); }},
        {"truncated",
         [&] { testsupport::WriteFile(engine, payload.substr(0, payload.size() / 2)); }},
        {"link to a file elsewhere",
         [&] {
             testsupport::WriteFile(outside, "someone else's library");
             fs::remove(engine);
             fs::create_symlink(outside, engine);
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        g_bGameReady = false;
        fs::remove_all(config_.m_strPath);
        c.plant();
        const Recorder r = Run(server.Url("game.7z"));
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_TRUE(fs::exists(fs::path(config_.m_strPath) / "qor.exe"));
        EXPECT_FALSE(fs::is_symlink(engine));
        EXPECT_EQ(testsupport::ReadFile(engine), payload);
    }
    EXPECT_EQ(testsupport::ReadFile(outside), "someone else's library");
}

// A game directory named in UTF-8 (as the configuration carries it) under a
// GB18030 locale: the files land in the directory of exactly those bytes,
// the one that the game check and the launch look in. "游戏" happens to read
// as GB18030 too; the bytes of "中" do not, and must work all the same.
TEST_F(Worker, NonAsciiGameDirectoryUnderGb18030KeepsItsBytes) {
    ServePackage();
    FileServer server(served_);
    for (const std::string name : {"游戏", "中"}) {
        SCOPED_TRACE(name);
        config_.m_strPath = (dir_.path() / name).string();
        const Recorder r = Run(server.Url("game.7z"), "zh_CN.GB18030");
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_EQ("game\n", testsupport::ReadFile(fs::path(config_.m_strPath) / "qor.exe"));
        std::vector<std::string> top;
        for (const auto& e : fs::directory_iterator(dir_.path()))
            top.push_back(e.path().filename());
        std::sort(top.begin(), top.end());
        EXPECT_EQ((std::vector<std::string>{"install", "served", "src", name}), top);
        fs::remove_all(config_.m_strPath);
    }
}

// A package whose entries would replace what the launcher keeps in the
// install directory is refused whole, with the warning box.
TEST_F(Worker, PackageCannotReplaceTheLaunchersOwnFiles) {
    const struct {
        const char* path;
        const char* entry;
    } kCases[] = {{"./qor", "7za.dll"},         {"./qor", "logs/forged.log"},
                  {"./qor", "game.7z"},         {".", "qor/7za.dll"},
                  {".", "uninst.exe"},          {"./qor", "7za.dll.new"},
                  {".", "qor/7za.dll.new/keep"}};
    const std::string engine = testsupport::ReadFile(install_ / "qor/7za.dll");
    const fs::path src = dir_.path() / "src";
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.entry);
        fs::remove_all(src);
        fs::remove(served_ / "game.7z");
        fs::create_directories(src);
        testsupport::WriteFile(src / "qor.exe", "game\n");
        testsupport::WriteFile(src / "x", "from the package\n");
        const std::string archive = "'" + (served_ / "game.7z").string() + "'";
        ASSERT_EQ(0, testsupport::Run("cd '" + src.string() + "' && 7zz a " + archive +
                                      " qor.exe x >/dev/null && 7zz rn " + archive + " x '" +
                                      c.entry + "' >/dev/null"));
        config_.m_strPath = c.path;
        g_bGameReady = false;
        FileServer server(served_);
        const Recorder r = Run(server.Url("game.7z"));
        EXPECT_EQ(std::vector<std::wstring>{kErrorBox}, r.boxes);
        EXPECT_EQ(engine, testsupport::ReadFile(install_ / "qor/7za.dll"));
        EXPECT_FALSE(fs::exists(install_ / c.path / "qor.exe"));
        EXPECT_FALSE(fs::exists(install_ / c.path / c.entry) &&
                     testsupport::ReadFile(install_ / c.path / c.entry) == "from the package\n");
    }
}

// A failed engine rewrite loads nothing: an engine file that is not the
// launcher's own (here a loadable one) stays unused when the name it is
// rewritten through is taken by a folder.
TEST_F(Worker, EngineThatCannotBeRewrittenIsNeverLoaded) {
    ServePackage();
    FileServer server(served_);
    const fs::path engine = install_ / "qor/7za.dll";
    const std::string altered = testsupport::ReadFile(engine) + "not the launcher's own";
    testsupport::WriteFile(engine, altered);
    fs::create_directories(install_ / "qor/7za.dll.new/keep");
    const Recorder r = Run(server.Url("game.7z"));
    EXPECT_EQ(std::vector<std::wstring>{kErrorBox}, r.boxes);
    EXPECT_FALSE(fs::exists(fs::path(config_.m_strPath) / "qor.exe"));
    EXPECT_EQ(altered, testsupport::ReadFile(engine));
}

// Two packages in a row: the first (unpacked into the install directory)
// plants a link at the name the second is stored under, leading to one of
// the launcher's own files, and a folder where the engine is rewritten
// through. The second download must never write through that link, and the
// launcher's file keeps its bytes.
class TwoStagePackages : public Worker {
protected:
    // Serves the first stage: `links` (name, target) made by `7zz a -snl`
    // beside a game and the folder "qor/7za.dll.new/keep".
    void ServeStageOne(const std::vector<std::pair<std::string, std::string>>& links) {
        const fs::path src = dir_.path() / "stage1";
        fs::create_directories(src / "qor/7za.dll.new/keep");
        testsupport::WriteFile(src / "qor.exe", "game\n");
        for (const auto& [name, target] : links) fs::create_symlink(target, src / name);
        ASSERT_EQ(0, testsupport::Run("cd '" + src.string() + "' && 7zz a -snl '" +
                                      (served_ / "stage1.7z").string() + "' . >/dev/null"));
    }
    // Runs both stages; the second is `payload` under the name `name`, with
    // its true size and SHA-256.
    void RunBothStages(const std::string& name, const std::string& payload) {
        FileServer server(served_);
        config_.m_strPath = ".";
        config_.m_strPackagePath = "./qor/stage1.7z";
        Run(server.Url("stage1.7z"));
        testsupport::WriteFile(served_ / name, payload);
        g_bGameReady = false;
        config_.m_strPackagePath = "./qor/" + name;
        config_.m_nPackageSize = payload.size();
        config_.m_strPackageSha256 = testsupport::Sha256Sum(served_ / name);
        Run(server.Url(name));
    }
};

TEST_F(TwoStagePackages, LinkToTheEngineNeverCarriesADownload) {
    const fs::path engine = install_ / "qor/7za.dll";
    const std::string payload = testsupport::ReadFile(engine);
    ServeStageOne({{"qor/evil.7z", "7za.dll"}});
    RunBothStages("evil.7z",
                  "\x7f"
                  "ELF a library of someone else's");
    EXPECT_EQ(payload, testsupport::ReadFile(engine));
    EXPECT_FALSE(fs::is_symlink(engine));
    EXPECT_FALSE(fs::exists(install_ / "qor/7za.dll.new"));
}

TEST_F(TwoStagePackages, LinkToTheLauncherCopyNeverCarriesADownload) {
    testsupport::ScopedEnv dir("KRN_INSTALL_DIR", install_.c_str());
    // The copy's path is the checked install directory's, as at start-up.
    PrepareInstallDirectory();
    const fs::path copy = InstalledLauncherPath();
    ASSERT_EQ(install_, copy.parent_path());
    testsupport::WriteFile(copy, "the installed launcher");
    ServeStageOne({{"qor/poly.7z", "../" + copy.filename().string()}});
    RunBothStages("poly.7z", "someone else's launcher");
    EXPECT_EQ("the installed launcher", testsupport::ReadFile(copy));
    EXPECT_FALSE(fs::is_symlink(copy));
}

// A package that makes "qor.exe" a folder and then fails leaves nothing that
// passes for the game: the next start downloads again.
TEST_F(Worker, FolderNamedLikeTheGameIsNeverAGame) {
    const fs::path src = dir_.path() / "src";
    fs::create_directories(src / "qor.exe");
    testsupport::WriteFile(src / "qor.exe/x", "not a game\n");
    testsupport::WriteFile(src / "z.bin", std::string(100000, 'z'));
    const std::string pack =
        "cd '" + src.string() + "' && 7zz a -m0=Copy '" + (served_ / "game.7z").string() + "' ";
    // Only the file is stored, no folder entry of that name.
    ASSERT_EQ(0, testsupport::Run(pack + "qor.exe/x >/dev/null"));
    ASSERT_EQ(0, testsupport::Run(pack + "z.bin >/dev/null"));
    std::string bytes = testsupport::ReadFile(served_ / "game.7z");
    bytes[bytes.size() / 2] ^= 0x55;
    testsupport::WriteFile(served_ / "game.7z", bytes);
    FileServer server(served_);
    const Recorder r = Run(server.Url("game.7z"));
    EXPECT_EQ(std::vector<std::wstring>{kErrorBox}, r.boxes);
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(config_.m_strPath) / "qor.exe")));
    EXPECT_FALSE(GameExecutableInPlace(config_.m_strPath));
}

// The game is in place when "qor.exe" is a regular file, or a link to one
// inside the game directory; nothing else of that name counts.
TEST_F(Worker, GameInPlaceMeansARegularFile) {
    const fs::path game = config_.m_strPath;
    const fs::path exe = game / "qor.exe";
    const struct {
        const char* name;
        std::function<void()> plant;
        bool inPlace;
    } kCases[] = {
        {"nothing", [] {}, false},
        {"regular file", [&] { testsupport::WriteFile(exe, "game"); }, true},
        {"folder", [&] { fs::create_directories(exe / "x"); }, false},
        {"link to a file inside",
         [&] {
             fs::create_directories(game / "bin");
             testsupport::WriteFile(game / "bin/game", "game");
             fs::create_symlink("bin/game", exe);
         },
         true},
        {"link to a file outside",
         [&] {
             testsupport::WriteFile(dir_.path() / "elsewhere", "game");
             fs::create_symlink(dir_.path() / "elsewhere", exe);
         },
         false},
        {"dangling link", [&] { fs::create_symlink("missing", exe); }, false},
        {"link to a folder inside",
         [&] {
             fs::create_directories(game / "bin");
             fs::create_symlink("bin", exe);
         },
         false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(game);
        fs::create_directories(game);
        c.plant();
        EXPECT_EQ(c.inPlace, GameExecutableInPlace(game.string()));
    }
}

}  // namespace
