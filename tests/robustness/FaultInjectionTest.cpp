// The real launcher meets what a player's machine can throw at it: a run
// killed mid-download, a full disk under the game directory, an install
// directory it cannot use, servers that never answer or break off, and a
// twin started at the same moment. Each case must end in its own path within
// bounded time; no timing is asserted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/LauncherRig.h"

namespace robustness {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using testsupport::CanMountPrivately;
using testsupport::Count;
using testsupport::LauncherRig;
using testsupport::Process;
using testsupport::WaitUntil;

constexpr char kPackageGet[] = "GET /package/";
constexpr char kConfigGet[] = "GET /package/kestrel52/";

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

// The dialog's window comes up (within the time the start-up takes when
// every report runs into its bound) and the launcher is still running.
::testing::AssertionResult WindowComesUp(LauncherRig& rig, Process& launcher,
                                         const std::string& name) {
    // A search can miss a window while others come and go (xdotool stops at
    // an X error), so the first sighting counts.
    bool seen = false;
    WaitUntil([&] { return (seen = rig.WindowTitled("Varnholm")) || !launcher.Running(); },
              seconds(60));
    if (!seen && !launcher.Running()) {
        return ::testing::AssertionFailure() << "the launcher ended:\n" << rig.Output(name);
    }
    if (!seen) return ::testing::AssertionFailure() << "no window";
    return ::testing::AssertionSuccess();
}

// A page that logs in once the test puts go.txt in place.
void UseLoginPageThatWaitsForGo(LauncherRig& rig) {
    testsupport::WriteFile(rig.pageDir() / "login.html",
                           "<!DOCTYPE html><html><body><script>\n"
                           "function tryLogin() {\n"
                           "  fetch('go.txt', {cache: 'no-store'}).then(function (r) {\n"
                           "    if (r.ok) window.external.AppLogin(btoa('player1'));\n"
                           "    else setTimeout(tryLogin, 300);\n"
                           "  }, function () { setTimeout(tryLogin, 300); });\n"
                           "}\n"
                           "tryLogin();\n"
                           "</script></body></html>\n");
    rig.env["KRN_PAGE_URL"] = rig.configServer().HttpUrl("/url/login.html");
}

// Starts a run and kills it once `partial` holds more than 256 KiB.
::testing::AssertionResult KillMidDownload(LauncherRig& rig, const fs::path& partial) {
    auto first = rig.Start("first");
    const bool started = WaitUntil(
        [&] {
            std::error_code e;
            const auto size = fs::file_size(partial, e);
            return !e && size > 256 * 1024;
        },
        seconds(60));
    first->Kill();
    if (!started) return ::testing::AssertionFailure() << rig.Output("first");
    return ::testing::AssertionSuccess();
}

std::size_t PackageGets(const LauncherRig& rig) {
    const std::vector<std::string> lines = rig.PackageRequests();
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [](const auto& l) { return l.rfind(kPackageGet, 0) == 0; }));
}

TEST(FaultInjectionTest, KilledMidDownloadTheNextRunInstallsAndStartsTheGame) {
    LauncherRig rig(2 * 1024 * 1024);
    ASSERT_TRUE(rig.ok());
    // About ten seconds of download, so the kill lands in the middle.
    ASSERT_TRUE(rig.StartConfigServer("/package/qor.7z?rate=200000"));
    const fs::path partial = rig.install() / "qor/qor.7z";
    ASSERT_TRUE(KillMidDownload(rig, partial));
    ASSERT_LT(fs::file_size(partial), fs::file_size(rig.dir() / "package/qor.7z"));
    ASSERT_FALSE(fs::exists(rig.install() / "qor/qor.exe"));

    // The next run downloads at full speed; its page logs in once the test
    // puts go.txt in place, after the package work is over.
    ASSERT_TRUE(rig.StartConfigServer("/package/qor.7z"));
    UseLoginPageThatWaitsForGo(rig);
    auto second = rig.Start("second");
    ASSERT_TRUE(WaitUntil([&] { return Count(rig.Log(), "7z decode end2") == 1; }, seconds(90)))
        << rig.Output("second") << rig.Log();
    EXPECT_EQ(testsupport::ReadFile(rig.install() / "qor/qor.exe"),
              testsupport::ReadFile(rig.dir() / "game/qor.exe"));
    // The game-ready flag follows the package work's last log line closely.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    testsupport::WriteFile(rig.pageDir() / "go.txt", "go");

    EXPECT_EQ(second->Wait(seconds(60)), 0)
        << rig.Output("second") << testsupport::ReadFile(rig.dir() / "reports.jsonl");
    ASSERT_TRUE(
        WaitUntil([&] { return fs::exists(rig.install() / "qor-started.txt"); }, seconds(10)))
        << rig.Log();
    EXPECT_EQ(testsupport::ReadFile(rig.install() / "qor-started.txt").substr(0, 13),
              "cGxheWVyMQ==\n");
    EXPECT_EQ(Count(rig.Log(), "AppLogin Start End"), 1u);
    EXPECT_EQ(PackageGets(rig), 2u) << "one download per run";
}

// With the package check in the configuration, the next run continues the
// interrupted download with a range request instead of starting over, and
// the game starts from a directory whose name holds a space.
TEST(FaultInjectionTest, KilledMidCheckedDownloadTheNextRunContinuesIt) {
    LauncherRig rig(2 * 1024 * 1024);
    ASSERT_TRUE(rig.ok());
    const fs::path served = rig.dir() / "package/qor.7z";
    const std::string check = R"("size": )" + std::to_string(fs::file_size(served)) +
                              R"(, "sha256": ")" + testsupport::Sha256Sum(served) + R"(")";
    ASSERT_TRUE(rig.StartConfigServer("/package/qor.7z?rate=200000", "./my game", check));
    const fs::path partial = rig.install() / "qor/qor.7z";
    ASSERT_TRUE(KillMidDownload(rig, partial));
    const auto kept = fs::file_size(partial);
    ASSERT_LT(kept, fs::file_size(served));

    ASSERT_TRUE(rig.StartConfigServer("/package/qor.7z", "./my game", check));
    UseLoginPageThatWaitsForGo(rig);
    auto second = rig.Start("second");
    ASSERT_TRUE(WaitUntil([&] { return Count(rig.Log(), "7z decode end2") == 1; }, seconds(90)))
        << rig.Output("second") << rig.Log();
    EXPECT_EQ(Count(rig.Log(), "download continued a partial package"), 1u) << rig.Log();
    const std::vector<std::string> requests = rig.PackageRequests();
    ASSERT_FALSE(requests.empty());
    // The continued request starts at or after the bytes seen before the kill.
    const std::string& last = requests.back();
    const std::size_t at = last.find(" range=bytes=");
    ASSERT_NE(at, std::string::npos) << last;
    EXPECT_GE(std::stoull(last.substr(at + 13)), kept) << last;
    EXPECT_EQ(testsupport::ReadFile(rig.install() / "qor/qor.7z"), testsupport::ReadFile(served));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    testsupport::WriteFile(rig.pageDir() / "go.txt", "go");

    EXPECT_EQ(second->Wait(seconds(60)), 0) << rig.Output("second");
    ASSERT_TRUE(
        WaitUntil([&] { return fs::exists(rig.install() / "qor-started.txt"); }, seconds(10)))
        << rig.Log();
    EXPECT_EQ(testsupport::ReadFile(rig.install() / "qor-started.txt").substr(0, 13),
              "cGxheWVyMQ==\n");
}

// The configuration's check of the package the rig serves.
std::string PackageCheck(const LauncherRig& rig) {
    const fs::path served = rig.dir() / "package/qor.7z";
    return R"("size": )" + std::to_string(fs::file_size(served)) + R"(, "sha256": ")" +
           testsupport::Sha256Sum(served) + R"(")";
}

// The launcher started with a 1 MiB tmpfs at `under` (below the install
// directory) in its own mount namespace.
std::string SmallDiskScript(const LauncherRig& rig, const std::string& under) {
    const fs::path at = rig.install() / under;
    return "mkdir -p " + Quote(at) + " && mount -t tmpfs -o size=1m tmpfs " + Quote(at) +
           " && exec \"$0\"";
}

// A package that cannot be had or cannot be unpacked ends in the warning
// box; the launcher then closes with its close button and nothing is left
// unpacked.
struct PackageFault {
    const char* name;
    const char* gamePath;
    // A 1 MiB tmpfs for the game directory ("game") or for ./qor, where the
    // package is stored ("qor"); nullptr: none.
    const char* smallDisk;
    bool checked;      // the configuration gives the package's size and sha256
    const char* says;  // on standard output
    std::size_t gets;  // package requests: a broken download is tried again
};

class PackageFaultTest : public ::testing::TestWithParam<PackageFault> {};

TEST_P(PackageFaultTest, ShowsTheWarningBoxAndClosesWithItsButton) {
    const PackageFault& fault = GetParam();
    if (fault.smallDisk && !CanMountPrivately()) {
        GTEST_SKIP() << "mounting a tmpfs in a private mount namespace is not permitted here";
    }
    // Over two MiB, for a one-MiB file system.
    LauncherRig rig(fault.smallDisk ? 2 * 1024 * 1024 : 64 * 1024);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.StartConfigServer(fault.gamePath, fault.smallDisk ? "./game" : "./qor",
                                      fault.checked ? PackageCheck(rig) : ""));
    const std::string mountScript = fault.smallDisk ? SmallDiskScript(rig, fault.smallDisk) : "";

    auto launcher = rig.Start("run", mountScript);
    ASSERT_TRUE(WindowComesUp(rig, *launcher, "run"));
    ASSERT_TRUE(
        WaitUntil([&] { return rig.WindowTitled("提示") || !launcher->Running(); }, seconds(90)))
        << rig.Output("run") << rig.Log();
    ASSERT_TRUE(rig.DismissWarningBox()) << rig.Output("run");
    EXPECT_TRUE(launcher->Running());
    EXPECT_EQ(rig.CloseWithButton(*launcher, seconds(60)), 0) << rig.Output("run") << rig.Log();

    // A log on the small ./qor went with the launcher's mount namespace; its
    // console echo has every line.
    const std::string log = rig.Output("run");
    EXPECT_NE(log.find(fault.says), std::string::npos) << log;
    EXPECT_EQ(Count(log, "download end"), 1u) << log;
    EXPECT_EQ(Count(log, "7z decode end2"), 0u) << log;
    EXPECT_EQ(Count(log, "close launch"), 1u) << log;
    EXPECT_EQ(PackageGets(rig), fault.gets);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PackageFaultTest,
    ::testing::Values(PackageFault{"DroppedHalfWay", "/package/qor.7z?mode=drop", nullptr, false,
                                   "download CURLcode:18\n", 6},
                      PackageFault{
                          "NotFound", "/package/missing.7z", nullptr, false,
                          "Cannot open archive ./qor/qor.7z: Unrecognized archive format\n", 1},
                      PackageFault{"GameDirectoryFull", "/package/qor.7z", "game", false,
                                   "Not enough free space in ./game: the archive unpacks to ", 1},
                      // Refused before a byte is written.
                      PackageFault{"NoRoomForThePackage", "/package/qor.7z", "qor", true,
                                   "download refused: the package needs ", 0}),
    [](const auto& p) { return std::string(p.param.name); });

// A checked package that could not be unpacked for want of room stays, and
// the next run, with room, unpacks it without downloading it again.
TEST(FaultInjectionTest, PackageThatDidNotFitIsUnpackedNextTimeWithoutADownload) {
    if (!CanMountPrivately()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    LauncherRig rig(2 * 1024 * 1024);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.StartConfigServer("/package/qor.7z", "./game", PackageCheck(rig)));
    auto first = rig.Start("first", SmallDiskScript(rig, "game"));
    ASSERT_TRUE(WindowComesUp(rig, *first, "first"));
    ASSERT_TRUE(
        WaitUntil([&] { return rig.WindowTitled("提示") || !first->Running(); }, seconds(90)))
        << rig.Output("first");
    EXPECT_EQ(rig.CloseWithButton(*first, seconds(60)), 0) << rig.Output("first");
    EXPECT_EQ(Count(rig.Log(), "Not enough free space in ./game"), 1u) << rig.Log();

    auto second = rig.Start("second");
    ASSERT_TRUE(WaitUntil([&] { return Count(rig.Log(), "7z decode end2") == 1; }, seconds(90)))
        << rig.Output("second") << rig.Log();
    EXPECT_EQ(Count(rig.Log(), "download skipped: ./qor/qor.7z is complete and checked"), 1u);
    EXPECT_EQ(PackageGets(rig), 1u);
    EXPECT_EQ(testsupport::ReadFile(rig.install() / "game/qor.exe"),
              testsupport::ReadFile(rig.dir() / "game/qor.exe"));
    EXPECT_EQ(rig.CloseWithButton(*second, seconds(60)), 0) << rig.Output("second");
}

// Where the install directory cannot be used, the launcher goes on in the
// directory it can, says which in its "work:" line, and still comes up.
TEST(FaultInjectionTest, ReadOnlyInstallDirectoryLauncherGoesOnAndSaysWhereItWorks) {
    LauncherRig rig;
    ASSERT_TRUE(rig.ok());
    std::string mountScript;
    const fs::path readOnly = rig.dir() / "ro";
    if (geteuid() == 0) {
        // Permission bits do not stop root; a read-only mount does.
        if (!CanMountPrivately()) GTEST_SKIP() << "mounting is not permitted here";
        fs::create_directories(readOnly);
        mountScript = "mount -t tmpfs -o size=1m tmpfs " + Quote(readOnly) + " && mkdir " +
                      Quote(readOnly / "install") + " && mount -o remount,ro " + Quote(readOnly) +
                      " && exec \"$0\"";
    } else {
        fs::create_directories(readOnly / "install");
        fs::permissions(readOnly / "install", fs::perms::owner_read | fs::perms::owner_exec);
    }
    rig.env["KRN_INSTALL_DIR"] = (readOnly / "install").string();

    auto launcher = rig.Start("run", mountScript);
    ASSERT_TRUE(WindowComesUp(rig, *launcher, "run"));
    // Its log files cannot be written there; the console echo still says it.
    EXPECT_TRUE(WaitUntil(
        [&] { return Count(rig.Output("run"), "work:" + (readOnly / "install").string()) == 1; },
        seconds(10)))
        << rig.Output("run");
    // The package cannot be stored either: the warning box, then the close.
    EXPECT_TRUE(WaitUntil([&] { return rig.WindowTitled("提示"); }, seconds(60)));
    EXPECT_EQ(rig.CloseWithButton(*launcher, seconds(60)), 0) << rig.Output("run");
    if (geteuid() != 0) {
        fs::permissions(readOnly / "install", fs::perms::owner_all);
    }
}

TEST(FaultInjectionTest, InstallDirectoryUnderAFileLauncherWorksWhereItStarted) {
    LauncherRig rig;
    ASSERT_TRUE(rig.ok());
    testsupport::WriteFile(rig.dir() / "afile", "not a directory");
    rig.env["KRN_INSTALL_DIR"] = (rig.dir() / "afile/install").string();

    auto launcher = rig.Start("run");
    ASSERT_TRUE(WindowComesUp(rig, *launcher, "run"));
    ASSERT_TRUE(
        WaitUntil([&] { return Count(rig.Log(rig.cwd()), "7z decode end2") == 1; }, seconds(90)))
        << rig.Output("run");
    EXPECT_EQ(Count(rig.Log(rig.cwd()), "work:" + rig.cwd().string() + "\r\n"), 1u)
        << rig.Log(rig.cwd());
    EXPECT_TRUE(fs::exists(rig.cwd() / "qor/qor.exe"));
    EXPECT_EQ(rig.CloseWithButton(*launcher, seconds(60)), 0) << rig.Output("run");
}

// Under a GB18030 locale a non-ASCII game directory (UTF-8 in the
// configuration) is downloaded into, checked, unpacked into and started from
// under the same bytes: the game starts, and the next run finds it in place.
// The bytes of "游戏" also read as GB18030, those of "中" do not.
class Gb18030GameDirectoryTest : public testing::TestWithParam<const char*> {};

TEST_P(Gb18030GameDirectoryTest, StartsTheGame) {
    if (testsupport::Run("locale -a | grep -qi '^zh_CN.gb18030$'") != 0) {
        GTEST_SKIP() << "the zh_CN.GB18030 locale is not installed";
    }
    const std::string name = GetParam();
    LauncherRig rig;
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.StartConfigServer("/package/qor.7z", "./" + name));
    rig.env["LANG"] = "zh_CN.GB18030";
    rig.env["LC_ALL"] = "zh_CN.GB18030";
    UseLoginPageThatWaitsForGo(rig);
    auto first = rig.Start("first");
    ASSERT_TRUE(WaitUntil([&] { return Count(rig.Log(), "7z decode end2") == 1; }, seconds(90)))
        << rig.Output("first") << rig.Log();
    EXPECT_TRUE(fs::exists(rig.install() / name / "qor.exe"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    testsupport::WriteFile(rig.pageDir() / "go.txt", "go");
    EXPECT_EQ(first->Wait(seconds(60)), 0) << rig.Output("first");
    ASSERT_TRUE(
        WaitUntil([&] { return fs::exists(rig.install() / "qor-started.txt"); }, seconds(10)))
        << rig.Log();
    EXPECT_EQ(Count(rig.Log(), "AppLogin Start End"), 1u) << rig.Log();

    // The next run finds the game and downloads nothing.
    fs::remove(rig.pageDir() / "go.txt");
    auto second = rig.Start("second");
    ASSERT_TRUE(WindowComesUp(rig, *second, "second"));
    EXPECT_EQ(rig.CloseWithButton(*second, seconds(60)), 0) << rig.Output("second");
    EXPECT_EQ(PackageGets(rig), 1u);
    EXPECT_EQ(Count(rig.Log(), "download start"), 1u) << rig.Log();
}

INSTANTIATE_TEST_SUITE_P(Names, Gb18030GameDirectoryTest, testing::Values("游戏", "中"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             return std::string(param.index == 0 ? "ReadsAsGb18030"
                                                                 : "DoesNotReadAsGb18030");
                         });

// With no locale set (LANG=C, common on minimal systems) a login beyond ASCII
// reaches the game exactly as under C.UTF-8: base64 of its UTF-8 bytes.
TEST(FaultInjectionTest, CLocaleLoginWithChineseCharactersStartsTheGame) {
    LauncherRig rig;
    ASSERT_TRUE(rig.ok());
    fs::create_directories(rig.install() / "qor");
    fs::copy_file(rig.dir() / "game/qor.exe", rig.install() / "qor/qor.exe");
    // The page sends base64 of the login's bytes in the machine's code set.
    testsupport::WriteFile(rig.pageDir() / "page.html",
                           "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                           "<body><script>\n"
                           "window.external.AppLogin(btoa(unescape(encodeURIComponent("
                           "'\xE7\x8E\xA9\xE5\xAE\xB6\xE4\xB8\x80'))));\n"
                           "</script></body></html>\n");
    rig.env["LANG"] = "C";
    rig.env["LC_ALL"] = "C";
    auto launcher = rig.Start("run");
    EXPECT_EQ(launcher->Wait(seconds(90)), 0) << rig.Output("run");
    ASSERT_TRUE(
        WaitUntil([&] { return fs::exists(rig.install() / "qor-started.txt"); }, seconds(10)))
        << rig.Log();
    // "玩家一" in UTF-8 is E7 8E A9 E5 AE B6 E4 B8 80.
    EXPECT_EQ(testsupport::ReadFile(rig.install() / "qor-started.txt").substr(0, 13),
              "546p5a625LiA\n");
    EXPECT_EQ(Count(rig.Log(), "AppLogin Start End"), 1u) << rig.Log();
}

// A configuration that cannot be had, or not used, ends the start with exit
// code 1 after one "cfg check err:" line and a box that says so; no launcher
// window. The configuration's waits are shortened.
struct ConfigFault {
    const char* name;
    const char* query;  // on the configuration's address; nullptr: nobody listens
    const char* line;
    // A second start while the box is up runs its own way to its own box
    // instead of waiting for the first copy's window.
    bool secondStart = false;
};

class ConfigFaultTest : public ::testing::TestWithParam<ConfigFault> {};

TEST_P(ConfigFaultTest, BoxThenExitCodeOne) {
    const ConfigFault& fault = GetParam();
    LauncherRig rig;
    ASSERT_TRUE(rig.ok());
    if (fault.query == nullptr) {
        rig.env["KRN_CONFIG_URL"] =
            "http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()) +
            "/package/kestrel52/PCDownloadCfg.json";
    } else if (std::string(fault.query) == "broken") {
        // A stray string between two members.
        ASSERT_TRUE(rig.StartConfigServer("/package/qor.7z\", \"oops"));
    } else {
        rig.env["KRN_CONFIG_URL"] += fault.query;
    }
    rig.env["KRN_STALL_MS"] = "1000";
    rig.env["KRN_CONFIG_TIME_LIMIT_MS"] = "4000";
    auto launcher = rig.Start("run");
    ASSERT_TRUE(
        WaitUntil([&] { return rig.WindowTitled("提示") || !launcher->Running(); }, seconds(60)))
        << rig.Output("run");
    // The start waits for the player to read the box.
    EXPECT_TRUE(launcher->Running()) << rig.Output("run");
    EXPECT_EQ(Count(rig.Log(), fault.line), 1u) << rig.Log();
    std::unique_ptr<Process> second;
    if (fault.secondStart) {
        second = rig.Start("second");
        EXPECT_TRUE(WaitUntil([&] { return rig.WindowsTitled("提示") == 2; }, seconds(30)))
            << rig.Output("second");
    }
    // Each box dismissed, each launcher ends with 1.
    WaitUntil(
        [&] {
            rig.DismissWarningBox();
            return !launcher->Running() && (!second || !second->Running());
        },
        seconds(60));
    EXPECT_EQ(launcher->Wait(seconds(0)), 1) << rig.Output("run");
    if (second) {
        EXPECT_EQ(second->Wait(seconds(0)), 1) << rig.Output("second");
    }
    EXPECT_EQ(Count(rig.Log(), "cfg check err:"), fault.secondStart ? 2u : 1u) << rig.Log();
    EXPECT_EQ(rig.WindowsTitled("Varnholm"), 0);
    EXPECT_EQ(PackageGets(rig), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ConfigFaultTest,
    ::testing::Values(
        ConfigFault{"Refused", nullptr, "cfg check err:Couldn't connect to server", true},
        ConfigFault{"Silent", "?mode=silent", "cfg check err:package server sent nothing for 1 s"},
        // A byte every half second never stalls; the whole fetch has its limit.
        ConfigFault{"Trickle", "?piece=1&rate=2",
                    "cfg check err:package server did not send the configuration within 4 s"},
        ConfigFault{"BrokenJson", "broken", "cfg check err:invalid JSON at byte "}),
    [](const auto& p) { return std::string(p.param.name); });

// Reports that never get an answer are bounded, so the window still comes up
// and the run ends as usual. The game is in place, so no worker runs.
struct ReportFault {
    const char* name;
    bool silent;  // accepts and never answers; otherwise nobody listens
};

class ReportFaultTest : public ::testing::TestWithParam<ReportFault> {};

TEST_P(ReportFaultTest, WindowComesUpAndTheRunEndsAsUsual) {
    LauncherRig rig;
    ASSERT_TRUE(rig.ok());
    fs::create_directories(rig.install() / "qor");
    fs::copy_file(rig.dir() / "game/qor.exe", rig.install() / "qor/qor.exe");
    rig.env["KRN_REPORT_URL"] =
        GetParam().silent
            ? rig.configServer().ReportUrl() + "?mode=silent"
            : "https://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()) + "/log/log";

    auto launcher = rig.Start("run");
    ASSERT_TRUE(WindowComesUp(rig, *launcher, "run"));
    EXPECT_EQ(rig.CloseWithButton(*launcher, seconds(60)), 0) << rig.Output("run");
    EXPECT_EQ(Count(rig.Log(), "close launch"), 1u) << rig.Log();
    EXPECT_EQ(PackageGets(rig), 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, ReportFaultTest,
                         ::testing::Values(ReportFault{"NeverAnswers", true},
                                           ReportFault{"Unreachable", false}),
                         [](const auto& p) { return std::string(p.param.name); });

// The game gets the launcher's standard streams and nothing else: not the log
// file it writes, not its transfer connections, not the toolkit's sockets.
// The demo game lists the descriptors it was started with.
TEST(FaultInjectionTest, TheGameHoldsOnlyTheStandardStreams) {
    LauncherRig rig;
    ASSERT_TRUE(rig.ok());
    fs::create_directories(rig.install() / "qor");
    fs::copy_file(KRN_DEMO_GAME_EXE, rig.install() / "qor/qor.exe");
    testsupport::WriteFile(rig.pageDir() / "page.html",
                           "<!DOCTYPE html><html><body><script>\n"
                           "window.external.AppLogin(btoa('player1'));\n"
                           "</script></body></html>\n");
    rig.env["KRN_DEMO_GAME_SECONDS"] = "1";

    auto launcher = rig.Start("run");
    EXPECT_EQ(launcher->Wait(seconds(90)), 0) << rig.Output("run");
    const fs::path record = rig.install() / "qor-started.txt";
    ASSERT_TRUE(
        WaitUntil([&] { return testsupport::ReadFile(record).find("--\n") != std::string::npos; },
                  seconds(10)))
        << rig.Log();
    EXPECT_NE(testsupport::ReadFile(record).find("\nfds: 0 1 2\n"), std::string::npos)
        << testsupport::ReadFile(record);
}

// Two launchers started back to back: one downloads, the other ends with 0,
// in the install directory as in the start folder that takes its place when
// the install directory is refused (others can write to it).
class TwoLaunchersTest : public ::testing::TestWithParam<bool> {};

TEST_P(TwoLaunchersTest, AtOnceOneDownloadsTheOtherEndsWithZero) {
    const bool inStartFolder = GetParam();
    LauncherRig rig(1024 * 1024);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.StartConfigServer("/package/qor.7z?rate=400000"));
    if (inStartFolder) {
        fs::create_directories(rig.install());
        fs::permissions(rig.install(), fs::perms::all);
    }
    const fs::path work = inStartFolder ? rig.cwd() : rig.install();
    auto a = rig.Start("a");
    auto b = rig.Start("b");

    ASSERT_TRUE(WaitUntil([&] { return !a->Running() || !b->Running(); }, seconds(60)))
        << rig.Output("a") << rig.Output("b");
    Process& stayed = a->Running() ? *a : *b;
    Process& left = a->Running() ? *b : *a;
    EXPECT_EQ(left.Wait(seconds(0)), 0) << rig.Output("a") << rig.Output("b");
    ASSERT_TRUE(stayed.Running());
    EXPECT_TRUE(WaitUntil([&] { return rig.WindowsTitled("Varnholm") == 1; }, seconds(10)));

    ASSERT_TRUE(WaitUntil([&] { return Count(rig.Log(work), "7z decode end2") == 1; }, seconds(90)))
        << rig.Log(work);
    // A third start, once the window is up, raises it and ends with 0.
    auto c = rig.Start("c");
    EXPECT_EQ(c->Wait(seconds(60)), 0) << rig.Output("c");
    EXPECT_EQ(rig.WindowsTitled("Varnholm"), 1);
    EXPECT_EQ(rig.CloseWithButton(stayed, seconds(60)), 0);
    EXPECT_EQ(PackageGets(rig), 1u);
    EXPECT_EQ(Count(rig.Log(work), "download start"), 1u) << rig.Log(work);
    if (inStartFolder) {
        EXPECT_TRUE(fs::is_empty(rig.install()));
    }
}

INSTANTIATE_TEST_SUITE_P(Where, TwoLaunchersTest, ::testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) {
                             return std::string(p.param ? "StartFolder" : "InstallDirectory");
                         });

}  // namespace
}  // namespace robustness
