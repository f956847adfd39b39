// The real launcher's start-up and shutdown under a player's hands: Escape at
// any moment of a download, a download that fails before the window's loop
// runs, install directories with awkward names, a window of the same title
// that is not a launcher, a restart while the first copy shuts down, and the
// topmost state under a real window manager. Every run must end with exit
// code 0 (never a signal) along its own path; no timing is asserted.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/InstanceLock.h"
#include "tests/support/LauncherRig.h"

namespace robustness {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testsupport::Count;
using testsupport::LauncherRig;
using testsupport::Process;
using testsupport::WaitUntil;

::testing::AssertionResult LauncherWindowUp(LauncherRig& rig, Process& launcher,
                                            const std::string& name) {
    if (WaitUntil(
            [&] { return !rig.LauncherWindow(launcher.pid()).empty() || !launcher.Running(); },
            seconds(60)) &&
        launcher.Running()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no launcher window; output:\n" << rig.Output(name);
}

// The game is in place, so no download runs.
void PlaceGame(const fs::path& install) {
    fs::create_directories(install / "qor");
    testsupport::WriteFile(install / "qor/qor.exe", "game");
}

TEST(StartupShutdownTest, EscapeAtRandomMomentsOfAThrottledDownloadAlwaysEndsCleanly) {
    LauncherRig rig(2 * 1024 * 1024);
    ASSERT_TRUE(rig.ok());
    // About ten seconds of download in small pieces; Escape lands in its first
    // part, while the worker is inside the transfer and wakes often.
    ASSERT_TRUE(rig.StartConfigServer("/package/qor.7z?rate=200000&piece=2048"));
    const fs::path partial = rig.install() / "qor/qor.7z";
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(0, 1500);
    constexpr int kRuns = 8;
    for (int run = 0; run < kRuns; ++run) {
        const std::string name = "run" + std::to_string(run);
        const int delay = delayMs(random);
        std::error_code error;
        fs::remove(partial, error);
        auto launcher = rig.Start(name);
        ASSERT_TRUE(LauncherWindowUp(rig, *launcher, name));
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::error_code e;
                return fs::file_size(partial, e) > 0 && !e;
            },
            seconds(30)))
            << "the download never started:\n"
            << rig.Output(name);
        std::this_thread::sleep_for(milliseconds(delay));
        ASSERT_TRUE(rig.PressKey(launcher->pid(), "Escape"));
        EXPECT_EQ(launcher->Wait(seconds(30)), 0)
            << "run " << run << ", Escape " << delay << " ms into the download (seed " << seed
            << "):\n"
            << rig.Output(name);
    }
    EXPECT_EQ(Count(rig.Log(), "close launch"), static_cast<std::size_t>(kRuns)) << rig.Log();
}

// The package address and the report server both refuse the connection, so
// the worker's warning box is asked for before the window's loop runs.
enum class EndBy { kBoxThenCloseButton, kEscapeWhileBoxIsUp };

class RefusedEverywhereTest : public ::testing::TestWithParam<EndBy> {};

TEST_P(RefusedEverywhereTest, TheBoxShowsOnTheWindowThreadAndTheWindowStaysUsable) {
    LauncherRig rig;
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.StartConfigServer(
        "http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()) +
        "/package/qor.7z"));
    rig.env["KRN_REPORT_URL"] =
        "https://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()) + "/log/log";
    auto launcher = rig.Start("run");
    ASSERT_TRUE(LauncherWindowUp(rig, *launcher, "run"));
    ASSERT_TRUE(
        WaitUntil([&] { return rig.WindowTitled("提示") || !launcher->Running(); }, seconds(60)))
        << rig.Output("run");
    ASSERT_TRUE(launcher->Running()) << rig.Output("run");

    if (GetParam() == EndBy::kBoxThenCloseButton) {
        ASSERT_TRUE(rig.DismissWarningBox());
        EXPECT_EQ(rig.CloseWithButton(*launcher, seconds(60)), 0) << rig.Output("run");
    } else {
        // The box takes no grab: the main window still takes its keys.
        ASSERT_TRUE(rig.PressKey(launcher->pid(), "Escape"));
        EXPECT_EQ(launcher->Wait(seconds(30)), 0) << rig.Output("run");
    }
    EXPECT_NE(rig.Output("run").find("download CURLcode:7\n"), std::string::npos)
        << rig.Output("run");
    EXPECT_EQ(Count(rig.Log(), "close launch"), 1u) << rig.Log();
}

INSTANTIATE_TEST_SUITE_P(Ends, RefusedEverywhereTest,
                         ::testing::Values(EndBy::kBoxThenCloseButton, EndBy::kEscapeWhileBoxIsUp),
                         [](const auto& p) {
                             return p.param == EndBy::kBoxThenCloseButton
                                        ? std::string("BoxThenCloseButton")
                                        : std::string("EscapeWhileBoxIsUp");
                         });

// Install directories whose names once crashed start-up or put the
// launcher's copy beside the install directory.
struct AwkwardDirectory {
    const char* name;
    std::string leaf;  // the install directory's last part; "" for a long one
};

class AwkwardInstallDirectoryTest : public ::testing::TestWithParam<AwkwardDirectory> {};

TEST_P(AwkwardInstallDirectoryTest, StartsLogsItsBytesAndWritesOnlyInside) {
    LauncherRig rig;
    ASSERT_TRUE(rig.ok());
    const fs::path parent = rig.dir() / "custom";
    std::string leaf = GetParam().leaf;
    if (leaf.empty()) {
        // The whole path 120 characters long.
        const std::size_t taken = (parent / "").string().size();
        ASSERT_LT(taken, 110u);
        leaf = std::string(120 - taken, 'l');
    }
    const fs::path install = parent / leaf;
    PlaceGame(install);
    rig.env["KRN_INSTALL_DIR"] = install.string();

    auto launcher = rig.Start("run");
    ASSERT_TRUE(LauncherWindowUp(rig, *launcher, "run"));
    ASSERT_TRUE(rig.PressKey(launcher->pid(), "Escape"));
    EXPECT_EQ(launcher->Wait(seconds(30)), 0) << rig.Output("run");

    const std::string log = rig.Log(install);
    EXPECT_NE(log.find("work:" + install.string() + "\r\n"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(install / "KRNLaunch")) << "the launcher's copy is missing";
    std::vector<fs::path> beside;
    for (const auto& e : fs::directory_iterator(parent)) beside.push_back(e.path());
    EXPECT_EQ(beside, std::vector<fs::path>{install}) << "something was written outside";
}

INSTANTIATE_TEST_SUITE_P(Names, AwkwardInstallDirectoryTest,
                         ::testing::Values(AwkwardDirectory{"Percent", "in%sst%nall%"},
                                           AwkwardDirectory{"Long120", ""}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(StartupShutdownTest, AWorkDirectoryNameThatDoesNotDecodeIsLoggedByItsBytes) {
    LauncherRig rig;
    ASSERT_TRUE(rig.ok());
    // Not UTF-8: the install directory cannot be entered by that name either,
    // so the launcher stays (and logs) where it was started.
    const fs::path work = rig.dir() / std::string("work\xff\xfe");
    PlaceGame(work);
    rig.env["KRN_INSTALL_DIR"] = work.string();
    Process launcher({testsupport::LauncherPath().string()}, rig.env, work, rig.dir() / "run.out");
    ASSERT_TRUE(LauncherWindowUp(rig, launcher, "run"));
    ASSERT_TRUE(rig.PressKey(launcher.pid(), "Escape"));
    EXPECT_EQ(launcher.Wait(seconds(30)), 0) << rig.Output("run");
    const std::string log = rig.Log(work);
    EXPECT_NE(log.find("work:" + work.string() + "\r\n"), std::string::npos) << log;
}

TEST(StartupShutdownTest, InstallDirectoryOthersCanWriteIsRefusedWithALogLine) {
    LauncherRig rig;
    ASSERT_TRUE(rig.ok());
    fs::create_directories(rig.install());
    fs::permissions(rig.install(), fs::perms::all);
    auto launcher = rig.Start("run");
    ASSERT_TRUE(LauncherWindowUp(rig, *launcher, "run"));
    ASSERT_TRUE(rig.PressKey(launcher->pid(), "Escape"));
    EXPECT_EQ(launcher->Wait(seconds(30)), 0) << rig.Output("run");

    // It worked where it was started and left the directory alone.
    const std::string log = rig.Log(rig.cwd());
    EXPECT_NE(log.find("install dir refused:" + rig.install().string() +
                       " is writable by group or others (mode 0777)\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("work:" + rig.cwd().string() + "\r\n"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_empty(rig.install()));
}

// With the install directory refused, the launcher would work where it was
// started; when others can write there too it stops before writing anything:
// a box says why, and the exit code is 1.
TEST(StartupShutdownTest, NoSafeDirectoryToWorkInStopsWithABoxAndExitCode1) {
    LauncherRig rig;
    ASSERT_TRUE(rig.ok());
    for (const fs::path& dir : {rig.install(), rig.cwd()}) {
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::all);
    }
    auto launcher = rig.Start("run");
    ASSERT_TRUE(WaitUntil([&] { return rig.WindowTitled("提示"); }, seconds(30)))
        << rig.Output("run");
    EXPECT_TRUE(launcher->Running()) << "the box waits for the player";
    ASSERT_TRUE(rig.DismissWarningBox());
    EXPECT_EQ(launcher->Wait(seconds(10)), 1) << rig.Output("run");
    const std::string out = rig.Output("run");
    EXPECT_NE(out.find("install dir refused:" + rig.install().string() +
                       " is writable by group or others (mode 0777)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("start dir refused:" + rig.cwd().string() +
                       " is writable by group or others (mode 0777)\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(fs::is_empty(rig.install()));
    EXPECT_TRUE(fs::is_empty(rig.cwd())) << "written into the start directory";
}

TEST(StartupShutdownTest, ALookAlikeWindowWithTheLockFreeDoesNotStopTheStart) {
    LauncherRig rig;
    ASSERT_TRUE(rig.ok());
    PlaceGame(rig.install());
    Process lookAlike({"xmessage", "-title", "Varnholm", "not a launcher"},
                      {{"DISPLAY", rig.xvfb().display()}}, rig.dir(), rig.dir() / "xmessage.out");
    ASSERT_TRUE(lookAlike.ok());
    ASSERT_TRUE(WaitUntil([&] { return rig.WindowTitled("Varnholm"); }, seconds(20)));

    auto launcher = rig.Start("run");
    EXPECT_TRUE(LauncherWindowUp(rig, *launcher, "run"));
    EXPECT_EQ(rig.WindowsTitled("Varnholm"), 2);
    rig.PressKey(launcher->pid(), "Escape");
    EXPECT_EQ(launcher->Wait(seconds(30)), 0) << rig.Output("run");
    EXPECT_EQ(Count(rig.Log(), "work:"), 1u) << rig.Log();
}

TEST(StartupShutdownTest, RestartWhileTheFirstCopyShutsDownRunsTheSecondCopy) {
    LauncherRig rig;
    ASSERT_TRUE(rig.ok());
    PlaceGame(rig.install());
    // The first copy's "close launch" report hangs until its bound.
    const std::string reports = rig.env["KRN_REPORT_URL"];
    rig.env["KRN_REPORT_URL"] = reports + "?mode=silent&only=close%20launch";
    auto first = rig.Start("first");
    ASSERT_TRUE(LauncherWindowUp(rig, *first, "first"));
    ASSERT_TRUE(rig.PressKey(first->pid(), "Escape"));
    ASSERT_TRUE(WaitUntil([&] { return !rig.WindowTitled("Varnholm"); }, seconds(20)));
    // Once its window is gone the lock names none, so a copy started during
    // the rest of the shutdown, however long a busy machine makes it, waits
    // for the lock instead of giving up on a window it cannot raise.
    const std::optional<platform::InstanceLockHolder> holder =
        platform::InstanceLockOwner((rig.install() / "KRNLaunch.lock").string());
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->pid, first->pid());
    EXPECT_EQ(holder->window, 0) << "the lock still names the closed window";

    // Closed and started again at once: the second copy must come up itself.
    rig.env["KRN_REPORT_URL"] = reports;
    auto second = rig.Start("second");
    EXPECT_TRUE(LauncherWindowUp(rig, *second, "second")) << rig.Output("first");
    EXPECT_EQ(first->Wait(seconds(30)), 0) << rig.Output("first");
    rig.PressKey(second->pid(), "Escape");
    EXPECT_EQ(second->Wait(seconds(30)), 0) << rig.Output("second");
    EXPECT_EQ(Count(rig.Log(), "work:"), 2u) << rig.Log();
}

TEST(StartupShutdownTest, UnderAWindowManagerTheWindowIsTopmostOnlyUntilThePageHasLoaded) {
    LauncherRig rig;
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.StartWindowManager());
    PlaceGame(rig.install());
    // A page that takes seconds to arrive, so the state while it loads shows.
    testsupport::WriteFile(rig.pageDir() / "slow.html",
                           "<!DOCTYPE html><html><body><p>Varnholm</p><!--" +
                               std::string(4000, '.') + "--></body></html>\n");
    rig.env["KRN_PAGE_URL"] = rig.configServer().HttpUrl("/url/slow.html?rate=500&piece=100");
    auto launcher = rig.Start("run");
    ASSERT_TRUE(LauncherWindowUp(rig, *launcher, "run"));
    const std::string id = rig.LauncherWindow(launcher->pid());
    EXPECT_TRUE(WaitUntil([&] { return Count(rig.WindowState(id), "_NET_WM_STATE_ABOVE") == 1; },
                          seconds(20)))
        << "not topmost while the page loads: " << rig.WindowState(id);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Count(rig.Log(), "web_load") > 0 ||
                   Count(testsupport::ReadFile(rig.dir() / "reports.jsonl"), "type=web_load") > 0;
        },
        seconds(60)))
        << "the page never finished loading";
    EXPECT_TRUE(WaitUntil([&] { return Count(rig.WindowState(id), "_NET_WM_STATE_ABOVE") == 0; },
                          seconds(20)))
        << "still topmost after the page loaded: " << rig.WindowState(id);
    rig.PressKey(launcher->pid(), "Escape");
    EXPECT_EQ(launcher->Wait(seconds(30)), 0) << rig.Output("run");
}

}  // namespace
}  // namespace robustness
