// A rig for running the real launcher as a player's machine would: its own X
// server, a package server and a configuration/page/report server on
// 127.0.0.1, and HOME and the install directory inside a temporary directory.
// The end-to-end, robustness, window and log tests start the launcher through
// it. Layout under dir(): install/, home/, cwd/ (where the launcher starts),
// page/ (served under /url/), game/ (what the package holds), package/qor.7z,
// reports.jsonl, package-requests.txt, and <name>.out per launcher run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TestServer.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

namespace fs = std::filesystem;

// Whether this process may make a private mount namespace and mount in it.
bool CanMountPrivately();

// The launcher program of this build.
fs::path LauncherPath();

class LauncherRig {
public:
    struct Options {
        // Random data packed beside qor.exe so the package does not compress.
        std::size_t fillerBytes = 64 * 1024;
        // The package's qor.exe; empty: a script that appends its arguments to
        // "qor-started.txt" in its working directory.
        fs::path game;
        // false: no X server, and no DISPLAY or WAYLAND_DISPLAY for the launcher.
        bool display = true;
        // The demo servers' login page (/url/rozeriz.php?gn=qor), which logs
        // in once gate() exists, instead of the plain page.html.
        bool launcherPage = false;
        // The report signing key of both sides; empty: the build's.
        std::string reportKey;
    };

    explicit LauncherRig(std::size_t fillerBytes = 64 * 1024);
    explicit LauncherRig(const Options& options);
    ~LauncherRig();
    LauncherRig(const LauncherRig&) = delete;
    LauncherRig& operator=(const LauncherRig&) = delete;

    bool ok() const { return ok_; }
    const fs::path& dir() const { return dir_.path(); }
    const fs::path& install() const { return install_; }
    const fs::path& home() const { return home_; }
    // Where the launcher is started (its working directory until it moves).
    const fs::path& cwd() const { return cwd_; }
    const fs::path& pageDir() const { return pageDir_; }
    fs::path gate() const { return dir() / "go"; }
    fs::path reportLog() const { return dir() / "reports.jsonl"; }
    const XvfbServer& xvfb() const { return *xvfb_; }
    std::string DisplayEnv() const { return xvfb_->DisplayEnv(); }

    // (Re)starts the configuration server: `gamePath` on the package server
    // (path and query; a full address when it starts with "http"), the game
    // directory `gameDir` and the page `page` (a file under pageDir()).
    // `extraMembers` (e.g. `"size": 10`) are added to the configuration document.
    bool StartConfigServer(const std::string& gamePath, const std::string& gameDir = "./qor",
                           const std::string& extraMembers = "");
    const TestServer& configServer() const { return *config_; }
    const TestServer& packageServer() const { return *package_; }
    std::vector<std::string> PackageRequests() const;

    // The launcher's environment; tests may change entries before Start.
    std::map<std::string, std::string> env;

    // Starts the launcher with `args`, its output going to <name>.out.
    // `mountScript`, when given, runs first in a private mount namespace
    // (through unshare and sh) and then execs the launcher there; sh's $0 is
    // the launcher, so the script ends with: exec "$0".
    std::unique_ptr<Process> Start(const std::string& name, const std::string& mountScript = {},
                                   const std::vector<std::string>& args = {});
    std::string Output(const std::string& name) const;
    // Every log file under `root`/qor/logs, in name order.
    std::string Log(const fs::path& root) const;
    std::string Log() const { return Log(install_); }

    // X: a window titled exactly `title`; the warning box; the close button.
    bool WindowTitled(const std::string& title) const { return xvfb_->WindowTitled(title); }
    int WindowsTitled(const std::string& title) const { return xvfb_->WindowsTitled(title); }
    // The id of the shown launcher window of process `pid` ("Varnholm"), or
    // empty.
    std::string LauncherWindow(pid_t pid) const;
    // Focuses the launcher window of process `pid` and types `key` there.
    bool PressKey(pid_t pid, const std::string& key);
    bool DismissWarningBox();
    // Runs openbox on the rig's X server until the rig ends.
    bool StartWindowManager();
    // The window's _NET_WM_STATE as xprop prints it.
    std::string WindowState(const std::string& id) const;
    // Clicks the close button until the launcher ends, dismissing a box that
    // says the download is still running. The exit code, or nothing.
    std::optional<int> CloseWithButton(Process& launcher, std::chrono::seconds limit);

private:
    Options options_;
    TempDir dir_;
    std::unique_ptr<XvfbServer> xvfb_;
    fs::path install_;
    fs::path home_;
    fs::path cwd_;
    fs::path pageDir_;
    std::optional<TestServer> package_;
    std::optional<TestServer> config_;
    bool ok_ = false;
    std::unique_ptr<Process> windowManager_;
};

}  // namespace testsupport
