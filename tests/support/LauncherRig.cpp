// The launcher rig: processes, servers, X queries and clicks.
#include "tests/support/LauncherRig.h"

#include <algorithm>
#include <sstream>

#include "app/DialogLayout.h"

namespace testsupport {

namespace {

// This is the path part of KRN_CONFIG_URL. StartConfigServer puts the server's origin in front of
// it.
constexpr char kConfigPath[] = "/package/kestrel52/PCDownloadCfg.json";
// The main window is centred on the 1920 x 1080 screen of XvfbServer.
constexpr int kLeft = dialog_layout::CentredEdge(1920, dialog_layout::kWidth, 0);
// kLeft and kTop are the window's top left corner in screen coordinates. They hold only while the
// window stays where it was centred.
constexpr int kTop = dialog_layout::CentredEdge(1080, dialog_layout::kHeight, 0);
// The close button's centre.
constexpr int kCloseX = dialog_layout::kCloseRect.x + dialog_layout::kCloseRect.width / 2;
// Both offsets count from the window's corner, so CloseWithButton adds kLeft and kTop before it
// moves the pointer.
constexpr int kCloseY = dialog_layout::kCloseRect.y + dialog_layout::kCloseRect.height / 2;

}  // namespace

// Tries a real 64 KiB tmpfs mount instead of looking at the user id, since containers can forbid
// either step even to root. The mount vanishes with the namespace when sh exits.
bool CanMountPrivately() {
    return Run("unshare -m --propagation private sh -c 'mount -t tmpfs -o size=64k tmpfs /mnt' "
               ">/dev/null 2>&1") == 0;
}

fs::path LauncherPath() { return KRN_LAUNCHER_PATH; }

LauncherRig::LauncherRig(std::size_t fillerBytes)
    : LauncherRig([&] {
          // Only the filler size is set here, so the other options keep their defaults, including
          // the X server.
          Options options;
          options.fillerBytes = fillerBytes;
          return options;
      }()) {}

// Each early return leaves ok_ false, so a test must check ok() before using the rig. The package
// server has to be up before StartConfigServer, which asks it for the download address. The path
// members can use dir_ because it is declared before them.
LauncherRig::LauncherRig(const Options& options)
    : options_(options),
      install_(dir_.path() / "install"),
      home_(dir_.path() / "home"),
      cwd_(dir_.path() / "cwd"),
      pageDir_(dir_.path() / "page") {
    if (options.display) {
        xvfb_ = std::make_unique<XvfbServer>();
        if (!xvfb_->ok()) return;
    }
    const fs::path game = dir_.path() / "game";
    // The install directory is left out, so it does not exist yet when the rig is ready.
    for (const fs::path& d : {home_, cwd_, pageDir_, game, dir_.path() / "package"}) {
        fs::create_directories(d);
    }
    if (options.game.empty()) {
        // Writes one argument per line and appends, so repeated starts add up in the same file. A
        // start without arguments still adds one empty line, because printf then prints its format
        // once.
        WriteFile(game / "qor.exe", "#!/bin/sh\nprintf '%s\\n' \"$@\" >>qor-started.txt\n");
        fs::permissions(game / "qor.exe", fs::perms::owner_all | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read |
                                              fs::perms::others_exec);
    } else {
        fs::copy_file(options.game, game / "qor.exe");
    }
    std::string pack =
        "7zz a -bso0 -bsp0 " + ShellQuote((dir_.path() / "package/qor.7z").string()) + " qor.exe";
    // The filler is made first and then named to 7zz. With 65536 bytes the command becomes "head
    // -c 65536 /dev/urandom >filler.bin && 7zz a ... qor.exe filler.bin".
    if (options.fillerBytes > 0) {
        pack = "head -c " + std::to_string(options.fillerBytes) + " /dev/urandom >filler.bin && " +
               pack + " filler.bin";
    }
    // Packing from inside game/ keeps directory names out of the archive, so qor.exe lies at its
    // top level.
    if (Run("cd " + ShellQuote(game.string()) + " && " + pack) != 0) return;
    WriteFile(pageDir_ / "page.html", "<!DOCTYPE html><html><body><p>Varnholm</p></body></html>\n");

    TestServer::Options server;
    server.packageDir = dir_.path() / "package";
    server.requestLog = dir_.path() / "package-requests.txt";
    server.httpsPort = -1;
    package_.emplace(server);
    if (!package_->ok()) return;
    if (!StartConfigServer("/package/qor.7z")) return;
    ok_ = true;
}

LauncherRig::~LauncherRig() = default;

// Replaces env as a whole, so entries a test changed earlier are lost and must be set again after
// this call. The new server may get another port, and a launcher that is already running keeps the
// old addresses. On failure env is left as it was.
bool LauncherRig::StartConfigServer(const std::string& gamePath, const std::string& gameDir,
                                    const std::string& extraMembers) {
    config_.reset();
    TestServer::Options options;
    const std::string address =
        gamePath.rfind("http", 0) == 0 ? gamePath : package_->HttpUrl(gamePath);
    // The values are pasted in without JSON escaping, so callers pass text that is already valid
    // inside a JSON string. With `"size": 10` as extraMembers the document ends in `"packageName":
    // "qor.7z", "size": 10}`.
    options.config = R"({"path": ")" + gameDir + R"(", "gamePath": ")" + address +
                     R"(", "packageName": "qor.7z")" +
                     (extraMembers.empty() ? "" : ", " + extraMembers) + "}";
    options.pageDir = pageDir_;
    options.reportLog = reportLog();
    options.reportKey = options_.reportKey;
    options.launcherPage = options_.launcherPage;
    if (options_.launcherPage) options.pageGate = gate();
    config_.emplace(options);
    if (!config_->ok()) return false;
    env = {
        {"HOME", home_.string()},
        {"XDG_CONFIG_HOME", (home_ / ".config").string()},
        {"XDG_CACHE_HOME", (home_ / ".cache").string()},
        {"XDG_DATA_HOME", (home_ / ".local/share").string()},
        {"KRN_INSTALL_DIR", install_.string()},
        {"KRN_PAGE_URL",
         config_->HttpUrl(options_.launcherPage ? "/url/rozeriz.php?gn=qor" : "/url/page.html")},
        {"KRN_CONFIG_URL", config_->HttpUrl(kConfigPath)},
        {"KRN_REPORT_URL", config_->ReportUrl()},
        {"KRN_CA_FILE", config_->caFile()},
        // A broken download's five retries wait a moment each, not minutes.
        {"KRN_RETRY_PAUSE_MS", "50"},
    };
    if (xvfb_) env["DISPLAY"] = xvfb_->display();
    // The server got the same key above, as both sides must agree on it. An empty key leaves the
    // variable out instead of setting it to nothing.
    if (!options_.reportKey.empty()) env["KRN_REPORT_KEY"] = options_.reportKey;
    return true;
}

// The list is empty while no log exists. It runs on across StartConfigServer calls, because the
// package server is not restarted.
std::vector<std::string> LauncherRig::PackageRequests() const {
    return ReadLines(dir_.path() / "package-requests.txt");
}

// With a mount script, sh receives the launcher as $0 and `args` as $1 onwards, so a script that
// should pass them on needs "$@" after "$0". The environment is copied at this point, and later
// changes to env affect only later starts.
std::unique_ptr<Process> LauncherRig::Start(const std::string& name, const std::string& mountScript,
                                            const std::vector<std::string>& args) {
    const std::string launcher = LauncherPath().string();
    std::vector<std::string> argv{launcher};
    if (!mountScript.empty()) {
        argv = {"unshare", "-m", "--propagation", "private", "sh", "-c", mountScript, launcher};
    }
    argv.insert(argv.end(), args.begin(), args.end());
    Process::Command command;
    command.argv = argv;
    command.env = env;
    command.cwd = cwd_;
    command.out = dir_.path() / (name + ".out");
    // The child inherits the test's own environment, so without this a desktop session's display
    // would reach the launcher.
    if (!xvfb_) command.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
    return std::make_unique<Process>(command);
}

std::string LauncherRig::Output(const std::string& name) const {
    return ReadFile(dir_.path() / (name + ".out"));
}

std::string LauncherRig::Log(const fs::path& root) const { return ReadLogFiles(root / "qor/logs"); }

// --all demands that both the process id and the title match; xdotool otherwise accepts either
// one.
std::string LauncherRig::LauncherWindow(pid_t pid) const {
    std::string id = Capture(DisplayEnv() + " xdotool search --all --onlyvisible --pid " +
                             std::to_string(pid) + " --name '^Varnholm$' 2>/dev/null");
    // Keeps the first id when several windows match: "4194307\n4194310\n" gives "4194307". Empty
    // output stays empty, since find then returns npos.
    id = id.substr(0, id.find('\n'));
    return id;
}

// The key goes to whatever has the focus, so --sync waits for the focus to arrive first. True
// means that xdotool succeeded, not that the launcher reacted.
bool LauncherRig::PressKey(pid_t pid, const std::string& key) {
    const std::string id = LauncherWindow(pid);
    if (id.empty()) return false;
    return xvfb_->Xdotool("windowfocus --sync " + id + " key " + key) == 0;
}

// windowManager_ is the last member and so is destroyed first, which ends openbox before its X
// server.
bool LauncherRig::StartWindowManager() {
    windowManager_ = xvfb_->StartWindowManager(home_, dir_.path() / "openbox.out");
    return windowManager_ != nullptr;
}

std::string LauncherRig::WindowState(const std::string& id) const {
    return Capture(DisplayEnv() + " xprop -id " + id + " _NET_WM_STATE 2>/dev/null");
}

// False means either that no box was there or that it was still open ten seconds after the key
// press.
bool LauncherRig::DismissWarningBox() {
    if (!WindowTitled("提示")) return false;
    xvfb_->Xdotool("search --name '^提示$' windowfocus --sync key Return");
    return WaitUntil([&] { return !WindowTitled("提示"); }, std::chrono::seconds(10));
}

// The click is repeated because one may come too early or only bring up the warning box, which the
// next pass dismisses. The limit is checked between passes, so the last pass can run past it by
// the waits inside.
std::optional<int> LauncherRig::CloseWithButton(Process& launcher, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (launcher.Running() && std::chrono::steady_clock::now() < end) {
        DismissWarningBox();
        xvfb_->Xdotool("mousemove " + std::to_string(kLeft + kCloseX) + " " +
                       std::to_string(kTop + kCloseY) + " click 1");
        launcher.Wait(std::chrono::seconds(3));
    }
    return launcher.Wait(std::chrono::seconds(0));
}

}  // namespace testsupport
