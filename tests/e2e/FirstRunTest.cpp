// The whole first run of the launcher on a clean machine, under its own X
// server, against the demo servers on 127.0.0.1: configuration, package
// download and unpack, the page logging in through AppLogin, the demo game
// starting, the eight signed reports, the log, payloads and shortcut. Then a
// second run with the game present. What both systems' first runs must give
// is the table of tests/contract/first-run.json (FirstRunContract.h); this
// file adds what only Linux has.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/FirstRunContract.h"
#include "tests/support/LauncherRig.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using testsupport::ReadFile;
using testsupport::WaitUntil;
using testsupport::WriteFile;

constexpr char kReportKey[] = "E2eReportKeyForLoopbackTests0042";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

testsupport::LauncherRig::Options FirstRunOptions() {
    testsupport::LauncherRig::Options options;
    options.fillerBytes = 0;
    options.game = testsupport::BinaryDir() / "tools/demo_game/qor.exe";
    options.launcherPage = true;
    options.reportKey = kReportKey;
    return options;
}

class FirstRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig_.ok()) << "the rig (X server, demo servers, package) did not start";
        fs::create_directories(rig_.home() / "Desktop");  // as on any desktop machine
        const std::string name = firstrun::Contract()["login"]["name"];
        rig_.env["KRN_PAGE_URL"] =
            rig_.configServer().HttpUrl("/url/rozeriz.php?gn=qor&auto=" + name);
        rig_.env["KRN_DEMO_GAME_SECONDS"] = "1";
    }

    // Runs the launcher to its end; lets the page log in once the package work
    // is over (the page waits for that). Returns its exit code, -1 on timeout.
    int RunLauncher(const std::string& name) {
        const auto launcher = rig_.Start(name);
        std::chrono::steady_clock::time_point ready{};
        const bool ended = WaitUntil(
            [&] {
                if (!launcher->Running()) return true;
                const auto now = std::chrono::steady_clock::now();
                if (!loaded_.seen &&
                    ReadFile(rig_.reportLog()).find("\"web_load\"") != std::string::npos) {
                    loaded_ = LookAtProcesses(launcher->pid());
                }
                // The worker logs its last line just before it flags the game ready.
                if (ready == std::chrono::steady_clock::time_point{} &&
                    Log().find(firstrun::Contract()["ready"]["log"]) != std::string::npos) {
                    ready = now;
                }
                if (ready != std::chrono::steady_clock::time_point{} &&
                    now - ready > std::chrono::milliseconds(300) && !fs::exists(rig_.gate())) {
                    WriteFile(rig_.gate(), "go");
                }
                return false;
            },
            seconds(120));
        if (!ended) return -1;
        return launcher->Wait(seconds(0)).value_or(-1);
    }

    // What the launcher process has mapped once its page has loaded, and the
    // environment of the web engine's page process it started.
    struct Processes {
        bool seen = false;
        std::string launcherMaps;
        std::string webEnvironment;
    };
    static Processes LookAtProcesses(pid_t launcher) {
        Processes p{true, ReadFile("/proc/" + std::to_string(launcher) + "/maps"), "<none>"};
        for (const auto& e : fs::directory_iterator("/proc")) {
            const std::string stat = ReadFile(e.path() / "stat");
            const std::size_t close = stat.rfind(')');
            if (close == std::string::npos || stat.find("(WebKitWebProces") == std::string::npos) {
                continue;
            }
            std::istringstream rest(stat.substr(close + 2));
            std::string state;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent == launcher) p.webEnvironment = ReadFile(e.path() / "environ");
        }
        return p;
    }

    std::vector<nlohmann::json> ReadReports() const { return rig_.configServer().Reports(); }
    std::string Log() const { return rig_.Log(); }
    fs::path Reports() const { return rig_.reportLog(); }
    fs::path GameRecord() const { return rig_.install() / "qor-started.txt"; }
    std::string Output(const std::string& name) const { return rig_.Output(name); }

    testsupport::LauncherRig rig_{FirstRunOptions()};
    const fs::path& install_ = rig_.install();
    const fs::path& home_ = rig_.home();
    Processes loaded_;
};

TEST_F(FirstRunTest, InstallsLogsInStartsTheGameAndReports) {
    ASSERT_EQ(RunLauncher("first"), 0) << Output("first");

    // The package, unpacked, the payloads and the shortcuts.
    firstrun::ExpectPayloads(install_,
                             {{"engine", KRN_ENGINE_FILE},
                              {"uninstaller", KRN_UNINSTALLER_FILE},
                              {"launcher", testsupport::LauncherPath()},
                              {"package", rig_.dir() / "game"}},
                             testsupport::LauncherPath().filename().string());
    for (const std::string shortcut : firstrun::Linux()["shortcuts"]) {
        EXPECT_TRUE(fs::exists(home_ / shortcut)) << shortcut;
    }

    // The launcher draws without GL: no GL driver in its own process, while the
    // page process it started got an environment without the launcher's
    // GL settings (it draws with EGL).
    ASSERT_TRUE(loaded_.seen) << "the page never reported its load";
    for (const char* driver : {"_dri.so", "libLLVM", "libGLX_mesa", "libEGL_mesa"}) {
        EXPECT_EQ(loaded_.launcherMaps.find(driver), std::string::npos) << driver;
    }
    EXPECT_NE(loaded_.webEnvironment, "<none>") << "no page process found";
    for (const char* setting : {"__EGL_VENDOR_LIBRARY_FILENAMES=", "GDK_GL="}) {
        EXPECT_EQ(loaded_.webEnvironment.find(setting), std::string::npos) << setting;
    }

    // The game, started with its command line; the demo game records each
    // word on a line, then what it inherited and "--".
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(GameRecord()).find("--\n") != std::string::npos; },
                          seconds(10)));
    const std::vector<std::string> args = Lines(ReadFile(GameRecord()));
    const nlohmann::json& argv = firstrun::Contract()["game"]["argv"];
    ASSERT_EQ(args.size(), argv.size() + 2) << ReadFile(GameRecord());
    std::string window;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (argv[i] == "{window}") {
            window = args[i];
            EXPECT_GT(std::stoll(window), 0) << "the launcher's X11 window id";
        } else {
            EXPECT_EQ(args[i], firstrun::Fill(argv[i], window)) << "word " << i;
        }
    }
    // Nothing of the launcher's (log file, connections, toolkit sockets) but
    // the standard streams reaches the game.
    EXPECT_EQ(args[argv.size()], "fds: 0 1 2");

    const nlohmann::json& run = firstrun::Run("first");
    firstrun::ExpectReports(run, ReadReports());
    // The log of the whole run, the login never in the clear.
    firstrun::ExpectLogLines(run, Log(), window);
    EXPECT_EQ(Log().find(firstrun::Login()), std::string::npos);
}

TEST_F(FirstRunTest, ASecondRunWithTheGamePresentStartsNoWorker) {
    ASSERT_EQ(RunLauncher("first"), 0) << Output("first");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(GameRecord()); }, seconds(10)));
    fs::remove(Reports());
    fs::remove(GameRecord());

    ASSERT_EQ(RunLauncher("second"), 0) << Output("second");
    const nlohmann::json& run = firstrun::Run("second");
    firstrun::ExpectReports(run, ReadReports());
    firstrun::ExpectLogLines(run, Log(), "");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(GameRecord()); }, seconds(10)));
    EXPECT_EQ(Lines(ReadFile(GameRecord())).at(1), firstrun::Login());
}

}  // namespace
