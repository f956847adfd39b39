// Starting programs on Linux: posix_spawn in a new session, reaped by a small
// detached thread so no zombie is left (docs/uninstaller.md).
#include "platform/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

extern char** environ;

namespace platform {
namespace {

// Spawn attributes for a child that stands on its own: its own session (no
// terminal hang-up reaches it), no blocked signals and default signal actions,
// whatever the starting thread had.
class DetachedAttributes {
public:
    DetachedAttributes() {
        ok_ = posix_spawnattr_init(&attr_) == 0;
        if (!ok_) return;
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        ok_ = posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                   POSIX_SPAWN_SETSIGDEF) == 0 &&
              posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
              posix_spawnattr_setsigdefault(&attr_, &all) == 0;
    }
    ~DetachedAttributes() { posix_spawnattr_destroy(&attr_); }
    DetachedAttributes(const DetachedAttributes&) = delete;
    DetachedAttributes& operator=(const DetachedAttributes&) = delete;
    bool ok() const { return ok_; }
    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_{};
    bool ok_ = false;
};

// File actions that leave the child standard input, output and error and close
// every other descriptor, whether or not its opener asked for close-on-exec:
// the log file, transfer connections and the toolkit's sockets stay with the
// launcher.
class OnlyStandardStreams {
public:
    OnlyStandardStreams() {
        ok_ = posix_spawn_file_actions_init(&actions_) == 0;
        if (ok_) ok_ = posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) == 0;
    }
    ~OnlyStandardStreams() { posix_spawn_file_actions_destroy(&actions_); }
    OnlyStandardStreams(const OnlyStandardStreams&) = delete;
    OnlyStandardStreams& operator=(const OnlyStandardStreams&) = delete;
    bool ok() const { return ok_; }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

}  // namespace

bool StartDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    DetachedAttributes attr;
    OnlyStandardStreams streams;
    if (!attr.ok() || !streams.ok()) return false;
    pid_t pid = 0;
    // posix_spawnp reports a program that cannot be executed as an error here,
    // not as a child that exits with 127.
    if (posix_spawnp(&pid, args[0], streams.get(), attr.get(), args.data(), environ) != 0)
        return false;

    // Only this child is waited for, so other code that waits for its own
    // children (GLib child watches, system()) is not disturbed. The thread is
    // detached on purpose: if this process ends first, init reaps the child.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::optional<int> RunAndWait(const std::vector<std::string>& argv, int limit_ms) {
    if (argv.empty() || argv[0].empty()) return std::nullopt;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    DetachedAttributes attr;
    pid_t pid = 0;
    const bool started =
        attr.ok() && posix_spawnp(&pid, args[0], &actions, attr.get(), args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return std::nullopt;

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

void RaiseOwnPriority() {
    // A lower nice value is a higher priority; an unprivileged process may not
    // go below its current one, so try from the highest down and keep the
    // first that is allowed. On Linux the nice value of "this process" set
    // this way belongs to the calling thread.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (current == -1 && errno != 0) return;
    for (int nice = -20; nice < current; ++nice) {
        if (setpriority(PRIO_PROCESS, 0, nice) == 0) return;
    }
}

bool ProgramAvailable(const std::string& program) {
    if (program.empty()) return false;
    const auto runnable = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               ::access(path.c_str(), X_OK) == 0;
    };
    if (program.find('/') != std::string::npos) return runnable(program);
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (;;) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        // An empty entry is the current directory.
        if (runnable((dir.empty() ? std::string(".") : std::string(dir)) + "/" + program)) {
            return true;
        }
        if (colon == std::string_view::npos) return false;
        dirs.remove_prefix(colon + 1);
    }
}

bool WindowsProgramsNeedARunner() { return true; }

}  // namespace platform
