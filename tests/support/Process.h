// One child process of a test: a server, an X server, the launcher, a tool.
// Every test starts its children through this class, so each one is killed
// and reaped when the object goes away, whatever the test did.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class Process {
public:
    struct Command {
        std::vector<std::string> argv;  // argv[0] is searched on PATH
        // Added to (or replacing entries of) this process's environment.
        std::map<std::string, std::string> env;
        std::vector<std::string> unset;  // removed from the environment
        std::filesystem::path cwd;       // empty: this process's
        // Standard output and error go to this file; empty: standard output
        // is a pipe read by ReadLine and standard error is this process's.
        std::filesystem::path out;
        // Sent when the object goes away with the child still running:
        // servers get SIGTERM to clean up after themselves.
        int stopSignal = SIGKILL;
    };

    explicit Process(const Command& command);
    // Starts `argv` with `env` added, in `cwd`, output to `out` (see Command).
    explicit Process(const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& env = {},
                     const std::filesystem::path& cwd = {}, const std::filesystem::path& out = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool ok() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool Running();
    // The exit code, 128 + signal for a signal, or nothing within `limit`.
    std::optional<int> Wait(std::chrono::milliseconds limit = std::chrono::seconds(8));
    // Sends `signal` (when still running) and reaps the child.
    void Stop(int signal = SIGKILL);
    void Kill() { Stop(SIGKILL); }

    // The rest of the first line of the output pipe that starts with
    // `prefix`, waiting at most `limit`; nothing when none came.
    std::optional<std::string> ReadLine(const std::string& prefix = "",
                                        std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;  // a line read in part
    int stopSignal_ = SIGKILL;
    std::optional<int> status_;
};

}  // namespace testsupport
