// The launcher rig: processes, servers, X queries and clicks for the
// fault-injection tests.
#include "tests/robustness/LauncherRig.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <thread>

namespace robustness {

namespace {

// Builds a throwaway world around the launcher binary: a small script game is packed with 7zz,
// served over loopback, and described by a configuration document whose addresses reach the
// launcher through environment variables. The constructor sets up the servers and
// StartConfigServer rewrites env, which Start then hands to a LauncherProcess. From there tests
// observe from outside, through the child's exit status, its log files and windows found with
// xdotool and xprop. Those queries run as shell commands and are polled through WaitFor, since
// nothing signals the rig when a state changes.
constexpr char kConfigPath[] = "/package/kestrel52/PCDownloadCfg.json";
// The main window is centred on the 1920 x 1080 screen of XvfbServer.
constexpr int kLeft = (1920 - 1280) / 2;
// Integer division drops the half: 355 / 2 gives 177, while kLeft is exactly 320.
constexpr int kTop = (1080 - 725) / 2;
// An offset inside the window, not on the screen. Added to kLeft and kTop it gives the click
// point: 320 + 1092 = 1412 across and 177 + 114 = 291 down.
constexpr int kCloseX = 1073 + 19;
constexpr int kCloseY = 95 + 19;

// Makes one single-quoted sh word. A quote inside closes the word, adds an escaped quote and opens
// it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Returns standard output only. The exit status is dropped, so a command that fails silently looks
// the same as one that found nothing.
std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

}  // namespace

// Tests the condition before the clock, so even a zero limit polls once. The limit can be overrun
// by one 100 ms sleep plus the time `done` itself takes.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// Matches may overlap, because the search resumes one character on: "aa" occurs twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// Tries the real thing: the tmpfs lands in a namespace that ends with its sh, so the caller's /mnt
// is untouched.
bool CanMountPrivately() {
    return testsupport::Run(
               "unshare -m --propagation private sh -c 'mount -t tmpfs -o size=64k tmpfs /mnt' "
               ">/dev/null 2>&1") == 0;
}

LauncherProcess::LauncherProcess(const std::map<std::string, std::string>& env, const fs::path& cwd,
                                 const fs::path& out, const std::string& mountScript) {
    const std::string launcher = (testsupport::BinaryDir() / "app/KRNLaunch").string();
    std::vector<std::string> argv{launcher};
    // Neither unshare (without --fork) nor the script's final exec starts a new process, so pid_
    // is still the launcher's own pid, which LauncherWindow searches by.
    if (!mountScript.empty()) {
        // sh's $0 is the launcher, so the script ends with: exec "$0".
        argv = {"unshare", "-m", "--propagation", "private", "sh", "-c", mountScript, launcher};
    }
    pid_ = testsupport::Spawn(argv, env, cwd, out);
}

LauncherProcess::~LauncherProcess() {
    if (Running()) Kill();
}

bool LauncherProcess::Running() {
    if (status_ || pid_ <= 0) return false;
    int status = 0;
    // WNOHANG gives 0 while the child lives. Its pid comes back only once, as that call reaps it,
    // so the status is kept in status_ and later calls return before reaching waitpid.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

std::optional<int> LauncherProcess::Wait(std::chrono::seconds limit) {
    // Running() fills status_ as a side effect; after a timeout it is still empty, which is the
    // "nothing" result.
    WaitFor([&] { return !Running(); }, limit);
    return status_;
}

void LauncherProcess::Kill() {
    // Also reaps a child that has already ended, so its real exit code is kept and no signal goes
    // to a pid that may have been reused.
    if (!Running()) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = 128 + SIGKILL;
}

LauncherRig::LauncherRig(std::size_t fillerBytes)
    : install_(dir_.path() / "install"),
      home_(dir_.path() / "home"),
      cwd_(dir_.path() / "cwd"),
      pageDir_(dir_.path() / "page") {
    // Each early return leaves ok_ false, so callers must check ok() before using the rig.
    // install_ is not among the directories created below.
    if (!xvfb_.ok()) return;
    for (const fs::path& d :
         {home_, cwd_, pageDir_, dir_.path() / "game", dir_.path() / "package"}) {
        fs::create_directories(d);
    }
    const fs::path game = dir_.path() / "game";
    testsupport::WriteFile(game / "qor.exe",
                           "#!/bin/sh\nprintf '%s\\n' \"$@\" >>qor-started.txt\n");
    fs::permissions(game / "qor.exe", fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
    const std::string filler =
        "head -c " + std::to_string(fillerBytes) + " /dev/urandom >filler.bin";
    const std::string pack = "7zz a -bso0 -bsp0 " +
                             Quote((dir_.path() / "package/qor.7z").string()) +
                             " qor.exe filler.bin";
    // Packing from inside the game directory stores both files at the archive's root, without a
    // path.
    if (testsupport::Run("cd " + Quote(game.string()) + " && " + filler + " && " + pack) != 0)
        return;
    testsupport::WriteFile(pageDir_ / "page.html",
                           "<!DOCTYPE html><html><body><p>Varnholm</p></body></html>\n");

    testsupport::TestServer::Options options;
    options.packageDir = dir_.path() / "package";
    options.requestLog = dir_.path() / "package-requests.log";
    options.httpsPort = -1;
    package_.emplace(options);
    if (!package_->ok()) return;
    // Needs package_ running, because the relative path is turned into an address by that server.
    if (!StartConfigServer("/package/qor.7z")) return;
    ok_ = true;
}

LauncherRig::~LauncherRig() {
    if (windowManager_ > 0) {
        kill(windowManager_, SIGKILL);
        waitpid(windowManager_, nullptr, 0);
    }
}

bool LauncherRig::StartConfigServer(const std::string& gamePath, const std::string& gameDir,
                                    const std::string& extraMembers) {
    // The old server goes first. If the new one fails to start, env keeps its previous entries.
    config_.reset();
    testsupport::TestServer::Options options;
    const std::string address =
        gamePath.rfind("http", 0) == 0 ? gamePath : package_->HttpUrl(gamePath);
    // The arguments are pasted in unescaped, so they must already be valid JSON text.
    // `extraMembers` comes without a leading comma.
    options.config = R"({"path": ")" + gameDir + R"(", "gamePath": ")" + address +
                     R"(", "packageName": "qor.7z")" +
                     (extraMembers.empty() ? "" : ", " + extraMembers) + "}";
    options.pageDir = pageDir_;
    options.reportLog = dir_.path() / "reports.jsonl";
    config_.emplace(options);
    if (!config_->ok()) return false;
    // Replaces the whole map, so entries a test changed are lost; change them after this call.
    env = {
        {"HOME", home_.string()},
        {"XDG_CONFIG_HOME", (home_ / ".config").string()},
        {"XDG_CACHE_HOME", (home_ / ".cache").string()},
        {"XDG_DATA_HOME", (home_ / ".local/share").string()},
        {"KRN_INSTALL_DIR", install_.string()},
        {"KRN_PAGE_URL", config_->HttpUrl("/url/page.html")},
        {"KRN_CONFIG_URL", config_->HttpUrl(kConfigPath)},
        {"KRN_REPORT_URL", config_->ReportUrl()},
        {"KRN_CA_FILE", config_->caFile()},
        {"DISPLAY", xvfb_.display()},
    };
    return true;
}

std::vector<std::string> LauncherRig::PackageRequests() const {
    std::vector<std::string> lines;
    std::istringstream in(testsupport::ReadFile(dir_.path() / "package-requests.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::unique_ptr<LauncherProcess> LauncherRig::Start(const std::string& name,
                                                    const std::string& mountScript) {
    return std::make_unique<LauncherProcess>(env, cwd_, dir_.path() / (name + ".out"), mountScript);
}

std::string LauncherRig::Output(const std::string& name) const {
    return testsupport::ReadFile(dir_.path() / (name + ".out"));
}

std::string LauncherRig::Log(const fs::path& root) const {
    std::vector<fs::path> files;
    std::error_code error;
    // With the error code, a missing log directory gives an empty loop and an empty result instead
    // of an exception.
    for (const auto& e : fs::recursive_directory_iterator(root / "qor/logs", error)) {
        if (e.is_regular_file()) files.push_back(e.path());
    }
    // Directory iteration has no defined order.
    std::sort(files.begin(), files.end());
    std::string all;
    for (const fs::path& f : files) all += testsupport::ReadFile(f);
    return all;
}

int LauncherRig::Xdotool(const std::string& args) const {
    return testsupport::Run(DisplayEnv() + " xdotool " + args + " >/dev/null 2>&1");
}

int LauncherRig::WindowsTitled(const std::string& title) const {
    // xdotool takes the title as a regular expression. The anchors rule out longer titles, but
    // special characters in `title` keep their pattern meaning. It prints one id per line, so
    // newlines are counted.
    const std::string ids = Capture(DisplayEnv() + " xdotool search --name " +
                                    Quote("^" + title + "$") + " 2>/dev/null");
    return static_cast<int>(std::count(ids.begin(), ids.end(), '\n'));
}

bool LauncherRig::WindowTitled(const std::string& title) const { return WindowsTitled(title) > 0; }

std::string LauncherRig::LauncherWindow(pid_t pid) const {
    // Without --all, xdotool accepts a window matching any one condition, so another process's
    // window with the same title would be found too.
    std::string id = Capture(DisplayEnv() + " xdotool search --all --onlyvisible --pid " +
                             std::to_string(pid) + " --name '^Varnholm$' 2>/dev/null");
    id = id.substr(0, id.find('\n'));
    return id;
}

bool LauncherRig::PressKey(pid_t pid, const std::string& key) {
    const std::string id = LauncherWindow(pid);
    if (id.empty()) return false;
    // The key goes to whichever window has the focus, so --sync waits for the focus change before
    // typing.
    return Xdotool("windowfocus --sync " + id + " key " + key) == 0;
}

bool LauncherRig::StartWindowManager() {
    windowManager_ =
        testsupport::Spawn({"openbox"}, {{"DISPLAY", xvfb_.display()}, {"HOME", home_.string()}},
                           dir_.path(), dir_.path() / "openbox.out");
    return windowManager_ > 0 &&
           WaitFor(
               [&] {
                   // A window manager sets this root property once it has taken over; the
                   // pipeline's status is grep's.
                   return testsupport::Run(DisplayEnv() +
                                           " xprop -root _NET_SUPPORTING_WM_CHECK "
                                           "2>/dev/null | grep -q 'window id'") == 0;
               },
               std::chrono::seconds(20));
}

std::string LauncherRig::WindowState(const std::string& id) const {
    return Capture(DisplayEnv() + " xprop -id " + id + " _NET_WM_STATE 2>/dev/null");
}

bool LauncherRig::DismissWarningBox() {
    if (!WindowTitled("提示")) return false;
    Xdotool("search --name '^提示$' windowfocus --sync key Return");
    // Success is judged by the box disappearing, not by xdotool's status.
    return WaitFor([&] { return !WindowTitled("提示"); }, std::chrono::seconds(10));
}

std::optional<int> LauncherRig::CloseWithButton(LauncherProcess& launcher,
                                                std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // A click may come too early or meet a box that has just opened, so each pass clears the box,
    // clicks again and allows three seconds. The limit is checked only between passes.
    while (launcher.Running() && std::chrono::steady_clock::now() < end) {
        DismissWarningBox();
        Xdotool("mousemove " + std::to_string(kLeft + kCloseX) + " " +
                std::to_string(kTop + kCloseY) + " click 1");
        launcher.Wait(std::chrono::seconds(3));
    }
    // A zero limit just collects the status: the exit code, or nothing if the launcher is still
    // up.
    return launcher.Wait(std::chrono::seconds(0));
}

}  // namespace robustness
