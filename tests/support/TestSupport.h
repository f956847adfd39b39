// Helpers shared by the tests: temporary directories, files, waiting, shell
// commands, and a private X server.
//
// The test harness lives in tests/support/ and every test program uses it:
//   TestSupport.h  TempDir, files, WaitUntil (WaitUntil.h, the one poll-until
//                  loop, the Windows tests' too), Run
//                  and Capture (shell commands), XvfbServer (+ xdotool and
//                  a window manager on it)
//   Process.h      Process: the one way to start a child (a server, Xvfb,
//                  the launcher, a tool); killed and reaped with the object
//   TestServer.h   TestServer: tools/testserver.py (or the demo launcher page
//                  server) on 127.0.0.1, ready when constructed
//   LauncherRig.h  LauncherRig: the real launcher in a temporary install
//                  directory with its own servers and (optionally) X server
// The Windows tests' harness is tests/support/win32/ (TempDir.h, Process.h).
// See docs/testing.md.
#pragma once

#include <gtest/gtest.h>
#include <locale.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/Capture.h"
#include "tests/support/Process.h"
#include "tests/support/ThreadLocale.h"
#include "tests/support/WaitUntil.h"

namespace testsupport {

// A fresh directory under the system's temporary directory, removed with its
// contents when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);
// The file's lines without their line feeds; none when it cannot be read.
std::vector<std::string> ReadLines(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// Every file below `dir` (a log directory), in name order, one after the
// other; empty when there is none.
std::string ReadLogFiles(const std::filesystem::path& dir);

// Paths of the source and build trees.
std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();

// A TCP port on 127.0.0.1 that nothing listened on a moment ago (bound and
// released at once): free for a server, or refused when nothing binds it.
int UnusedLoopbackPort();

// How often `what` occurs in `text`.
std::size_t Count(const std::string& text, const std::string& what);

// `text` as one word for /bin/sh.
std::string ShellQuote(const std::string& text);
// Runs a command through /bin/sh, returns its exit status (or -1).
int Run(const std::string& command);

// The file's SHA-256 as the sha256sum tool prints it (64 lower-case hex
// digits), or empty when the tool fails.
std::string Sha256Sum(const std::filesystem::path& file);

// A command whose process gets SIGTERM to end: a server that cleans up.
Process::Command ServerCommand(const std::vector<std::string>& argv);

// A private X server (Xvfb, 1920 x 1080 x 24) for one test, so GUI tests can
// run side by side. display() is ":N"; the server ends with the object.
class XvfbServer {
public:
    XvfbServer();
    bool ok() const { return server_.ok() && !display_.empty(); }
    const std::string& display() const { return display_; }
    // "DISPLAY=:N", to put before a shell command.
    std::string DisplayEnv() const { return "DISPLAY=" + display_; }

    // Runs xdotool with `args` (shell words) on this display; its status.
    int Xdotool(const std::string& args) const;
    // How many windows are titled exactly `title`.
    int WindowsTitled(const std::string& title) const;
    bool WindowTitled(const std::string& title) const { return WindowsTitled(title) > 0; }
    // Starts openbox on this display (HOME `home`, output to `out`) and waits
    // until it manages the screen; nothing when it does not come up.
    std::unique_ptr<Process> StartWindowManager(const std::filesystem::path& home,
                                                const std::filesystem::path& out) const;

private:
    Process server_;
    std::string display_;
};

}  // namespace testsupport
