// Helpers shared by the tests: temporary directories, files, child processes.
#pragma once

#include <gtest/gtest.h>
#include <locale.h>

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/ThreadLocale.h"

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
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Paths of the source and build trees.
std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();

// A TCP port on 127.0.0.1 that nothing listened on a moment ago (bound and
// released at once): free for a server, or refused when nothing binds it.
int UnusedLoopbackPort();

// Starts `argv` (searched on PATH) with `env` added to the environment, in
// `cwd` when not empty, standard output and error going to `out`. Returns
// the child's pid (or -1); the caller waits for it.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::filesystem::path& cwd, const std::filesystem::path& out);

// Runs a command through /bin/sh, returns its exit status (or -1).
int Run(const std::string& command);

// The file's SHA-256 as the sha256sum tool prints it (64 lower-case hex
// digits), or empty when the tool fails.
std::string Sha256Sum(const std::filesystem::path& file);

// A private X server (Xvfb, 1920 x 1080 x 24) for one test, so GUI tests can
// run side by side. display() is ":N"; the server ends with the object.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    bool ok() const { return pid_ > 0 && !display_.empty(); }
    const std::string& display() const { return display_; }

private:
    int pid_ = -1;
    std::string display_;
};

}  // namespace testsupport
