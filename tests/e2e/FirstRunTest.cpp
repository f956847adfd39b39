// The whole first run of the launcher on a clean machine, under its own X
// server, against the demo servers on 127.0.0.1: configuration, package
// download and unpack, the page logging in through AppLogin, the demo game
// starting, the eight signed reports, the log, payloads and shortcut. Then a
// second run with the game present.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr char kReportKey[] = "E2eReportKeyForLoopbackTests0042";
constexpr char kPlayerBase64[] = "cGxheWVyMQ==";  // "player1"

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class FirstRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(testsupport::SourceDir() / "tools/testserver.py")) {
            GTEST_SKIP() << "the demo servers (tools/testserver.py) have not landed";
        }
        ASSERT_TRUE(xvfb_.ok());
        install_ = dir_.path() / "install";
        home_ = dir_.path() / "home";
        fs::create_directories(home_ / "Desktop");  // as on any desktop machine
        fs::create_directories(dir_.path() / "game");
        fs::create_directories(dir_.path() / "package");
        fs::copy_file(testsupport::BinaryDir() / "tools/demo_game/qor.exe",
                      dir_.path() / "game/qor.exe");
        ASSERT_EQ(
            testsupport::Run("cd '" + (dir_.path() / "game").string() + "' && 7zz a -bso0 -bsp0 '" +
                             (dir_.path() / "package/qor.7z").string() + "' qor.exe"),
            0);

        http_ = std::to_string(testsupport::UnusedLoopbackPort());
        const std::string https = std::to_string(testsupport::UnusedLoopbackPort());
        const std::string config = R"({"path": "./qor", "gamePath": "http://127.0.0.1:)" + http_ +
                                   R"(/package/qor.7z", "packageName": "qor.7z"})";
        server_ = testsupport::Spawn(
            {"python3", (testsupport::SourceDir() / "tools/page/pageserver.py").string(),
             "--http-port", http_, "--https-port", https, "--config", config, "--package-dir",
             (dir_.path() / "package").string(), "--report-log", Reports().string(), "--cert-dir",
             (dir_.path() / "cert").string(), "--report-key", kReportKey, "--page-gate",
             Gate().string()},
            {}, {}, dir_.path() / "server.out");
        ASSERT_TRUE(WaitFor(
            [&] { return ReadFile(dir_.path() / "server.out").find('\n') != std::string::npos; },
            20))
            << "the demo servers did not start";
        env_ = {
            {"HOME", home_.string()},
            {"KRN_INSTALL_DIR", install_.string()},
            {"KRN_PAGE_URL", "http://127.0.0.1:" + http_ + "/url/rozeriz.php?gn=qor&auto=player1"},
            {"KRN_CONFIG_URL",
             "http://127.0.0.1:" + http_ + "/package/kestrel52/PCDownloadCfg.json"},
            {"KRN_REPORT_URL", "https://127.0.0.1:" + https + "/log/log"},
            {"KRN_CA_FILE", (dir_.path() / "cert/cert.pem").string()},
            {"KRN_REPORT_KEY", kReportKey},
            {"DISPLAY", xvfb_.display()},
            {"XDG_CONFIG_HOME", (home_ / ".config").string()},
            {"KRN_DEMO_GAME_SECONDS", "1"},
        };
    }

    void TearDown() override {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }

    static bool WaitFor(const std::function<bool()>& done, int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Runs the launcher to its end; lets the page log in once the package work
    // is over (the page waits for that). Returns its exit code, -1 on timeout.
    int RunLauncher(const std::string& name) {
        const pid_t pid =
            testsupport::Spawn({(testsupport::BinaryDir() / "app/KRNLaunch").string()}, env_, {},
                               dir_.path() / (name + ".out"));
        int status = 0;
        std::chrono::steady_clock::time_point ready{};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now > end) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                return -1;
            }
            if (!loaded_.seen && ReadFile(Reports()).find("\"web_load\"") != std::string::npos) {
                loaded_ = LookAtProcesses(pid);
            }
            // The worker logs its last line just before it flags the game ready.
            if (ready == std::chrono::steady_clock::time_point{} &&
                Log().find("7z decode end2") != std::string::npos) {
                ready = now;
            }
            if (ready != std::chrono::steady_clock::time_point{} &&
                now - ready > std::chrono::milliseconds(300) && !fs::exists(Gate())) {
                WriteFile(Gate(), "go");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

    std::vector<nlohmann::json> ReadReports() const {
        std::vector<nlohmann::json> out;
        for (const std::string& line : Lines(ReadFile(Reports()))) {
            out.push_back(nlohmann::json::parse(line));
        }
        return out;
    }

    std::string Log() const {
        std::string all;
        if (!fs::exists(install_ / "qor/logs")) return all;
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(install_ / "qor/logs")) {
            if (e.is_regular_file()) files.push_back(e.path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) all += ReadFile(f);
        return all;
    }

    fs::path Reports() const { return dir_.path() / "reports.jsonl"; }
    fs::path Gate() const { return dir_.path() / "go"; }
    fs::path GameRecord() const { return install_ / "qor-started.txt"; }

    testsupport::TempDir dir_;
    testsupport::XvfbServer xvfb_;
    fs::path install_;
    fs::path home_;
    std::string http_;
    pid_t server_ = -1;
    std::map<std::string, std::string> env_;
    Processes loaded_;
};

std::vector<std::string> Types(const std::vector<nlohmann::json>& reports) {
    std::vector<std::string> types;
    for (const auto& r : reports) types.push_back(r["fields"].value("type", ""));
    return types;
}

std::ptrdiff_t At(const std::vector<std::string>& types, const std::string& type) {
    return std::find(types.begin(), types.end(), type) - types.begin();
}

TEST_F(FirstRunTest, InstallsLogsInStartsTheGameAndReports) {
    ASSERT_EQ(RunLauncher("first"), 0) << ReadFile(dir_.path() / "first.out");

    // The package, unpacked, and the payloads and shortcut.
    EXPECT_EQ(ReadFile(install_ / "qor/qor.exe"), ReadFile(dir_.path() / "game/qor.exe"));
    EXPECT_TRUE(fs::exists(install_ / "qor/7za.dll"));
    EXPECT_TRUE(fs::exists(install_ / "uninst.exe"));
    EXPECT_TRUE(fs::exists(home_ / "Desktop/Varnholm.desktop"));
    EXPECT_TRUE(fs::exists(home_ / ".local/share/applications/com.kestrel52.Varnholm.desktop"));
    EXPECT_TRUE(
        fs::exists(home_ / ".local/share/icons/hicolor/256x256/apps/com.kestrel52.Varnholm.png"));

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

    // The game, started with its five fields.
    ASSERT_TRUE(
        WaitFor([&] { return ReadFile(GameRecord()).find("--\n") != std::string::npos; }, 10));
    const std::vector<std::string> args = Lines(ReadFile(GameRecord()));
    ASSERT_EQ(args.size(), 7u) << ReadFile(GameRecord());
    EXPECT_EQ(args[0], "./qor/qor.exe") << "started by that name from the install directory";
    EXPECT_EQ(args[1], kPlayerBase64);
    EXPECT_EQ(args[2], "0");
    EXPECT_GT(std::stoll(args[3]), 0) << "the launcher's X11 window id";
    EXPECT_EQ(args[4], "end");
    // Nothing of the launcher's (log file, connections, toolkit sockets) but
    // the standard streams reaches the game.
    EXPECT_EQ(args[5], "fds: 0 1 2");

    // Eight signed reports, in the order the run allows.
    const std::vector<nlohmann::json> reports = ReadReports();
    const std::vector<std::string> types = Types(reports);
    ASSERT_EQ(types.size(), 8u) << ReadFile(Reports());
    for (const auto& r : reports) EXPECT_TRUE(r["sign_ok"].get<bool>()) << r.dump();
    EXPECT_EQ(types.front(), "launch_start");
    EXPECT_EQ(types.back(), "close launch");
    const std::vector<std::string> worker = {"download_start", "download_end", "decode_start",
                                             "decode_end", "game_start"};
    for (std::size_t i = 0; i + 1 < worker.size(); ++i) {
        EXPECT_LT(At(types, worker[i]), At(types, worker[i + 1])) << worker[i];
    }
    EXPECT_LT(At(types, "web_load"), At(types, "game_start"));

    // The log of the whole run, the login never in the clear.
    const std::string log = Log();
    const std::string masked = "./qor/qor.exe *** 0 " + args[3] + " end";
    std::size_t at = 0;
    for (const std::string& line :
         {std::string("check path:./qor"), std::string("cfg check end"),
          std::string("AppLogin Start Game"), masked, std::string("AppLogin Start End"),
          std::string("close launch")}) {
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        at = found;
    }
    EXPECT_EQ(log.find(kPlayerBase64), std::string::npos);
}

TEST_F(FirstRunTest, ASecondRunWithTheGamePresentStartsNoWorker) {
    ASSERT_EQ(RunLauncher("first"), 0) << ReadFile(dir_.path() / "first.out");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(GameRecord()); }, 10));
    fs::remove(Reports());
    fs::remove(GameRecord());

    ASSERT_EQ(RunLauncher("second"), 0) << ReadFile(dir_.path() / "second.out");
    const std::vector<std::string> types = Types(ReadReports());
    EXPECT_EQ(types,
              (std::vector<std::string>{"launch_start", "web_load", "game_start", "close launch"}));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(GameRecord()); }, 10));
    EXPECT_EQ(Lines(ReadFile(GameRecord())).at(1), kPlayerBase64);
}

}  // namespace
