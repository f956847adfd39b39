// A rig for running the real launcher as a player's machine would: its own X
// server, a package server and a configuration/page/report server on
// 127.0.0.1, and HOME and the install directory inside a temporary directory.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TestServer.h"
#include "tests/support/TestSupport.h"

namespace robustness {

namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit);
std::size_t Count(const std::string& text, const std::string& what);
// Whether this process may make a private mount namespace and mount in it.
bool CanMountPrivately();

// One launcher process; killed at the end if it is still running.
class LauncherProcess {
public:
    // `mountScript`, when given, runs first in a private mount namespace
    // (through unshare and sh) and then execs the launcher there.
    LauncherProcess(const std::map<std::string, std::string>& env, const fs::path& cwd,
                    const fs::path& out, const std::string& mountScript = {});
    ~LauncherProcess();
    LauncherProcess(const LauncherProcess&) = delete;
    LauncherProcess& operator=(const LauncherProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool Running();
    // The exit code, 128 + signal for a signal, or nothing within `limit`.
    std::optional<int> Wait(std::chrono::seconds limit);
    void Kill();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class LauncherRig {
public:
    // qor.exe is a script that appends its arguments to "qor-started.txt" in
    // its working directory; `fillerBytes` of random data ride along so the
    // package does not compress.
    explicit LauncherRig(std::size_t fillerBytes = 64 * 1024);
    ~LauncherRig();
    LauncherRig(const LauncherRig&) = delete;
    LauncherRig& operator=(const LauncherRig&) = delete;

    bool ok() const { return ok_; }
    const fs::path& dir() const { return dir_.path(); }
    const fs::path& install() const { return install_; }
    // Where the launcher is started (its working directory until it moves).
    const fs::path& cwd() const { return cwd_; }
    const fs::path& pageDir() const { return pageDir_; }
    std::string DisplayEnv() const { return "DISPLAY=" + xvfb_.display(); }

    // (Re)starts the configuration server: `gamePath` on the package server
    // (path and query; a full address when it starts with "http"), the game
    // directory `gameDir` and the page `page` (a file under pageDir()).
    // `extraMembers` (e.g. `"size": 10`) are added to the configuration document.
    bool StartConfigServer(const std::string& gamePath, const std::string& gameDir = "./qor",
                           const std::string& extraMembers = "");
    const testsupport::TestServer& configServer() const { return *config_; }
    const testsupport::TestServer& packageServer() const { return *package_; }
    std::vector<std::string> PackageRequests() const;

    // The launcher's environment; tests may change entries before Start.
    std::map<std::string, std::string> env;

    std::unique_ptr<LauncherProcess> Start(const std::string& name,
                                           const std::string& mountScript = {});
    std::string Output(const std::string& name) const;
    // Every log file under `root`/qor/logs, in name order.
    std::string Log(const fs::path& root) const;
    std::string Log() const { return Log(install_); }

    // X: a window titled exactly `title`; the warning box; the close button.
    bool WindowTitled(const std::string& title) const;
    int WindowsTitled(const std::string& title) const;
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
    std::optional<int> CloseWithButton(LauncherProcess& launcher, std::chrono::seconds limit);

private:
    int Xdotool(const std::string& args) const;

    testsupport::TempDir dir_;
    testsupport::XvfbServer xvfb_;
    fs::path install_;
    fs::path home_;
    fs::path cwd_;
    fs::path pageDir_;
    std::optional<testsupport::TestServer> package_;
    std::optional<testsupport::TestServer> config_;
    bool ok_ = false;
    pid_t windowManager_ = -1;
};

}  // namespace robustness
