/*
 * Starts a child with fork and exec and follows it until it is reaped. Its output goes to a file
 * or into a non-blocking pipe that ReadLine splits into lines. Running and Stop record the exit
 * code in status_ once waitpid has reaped the child; after that the pid is not used again, as the
 * system may give it to another process. Wait polls Running, and the destructor ends through Stop.
 */
#include "tests/support/Process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

#include "tests/support/TestSupport.h"

extern char** environ;

namespace testsupport {

namespace {

// The child's environment, built before fork: only async-signal-safe calls
// may follow fork in a process that runs threads.
std::vector<std::string> ChildEnvironment(const Process::Command& command) {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // An inherited entry that command.env also names is left out, so the child never sees two
        // values for one name.
        bool dropped = command.env.count(name) > 0;
        for (const std::string& u : command.unset) dropped = dropped || u == name;
        if (!dropped) entries.push_back(entry);
    }
    // Added after the filtering, so a name in both env and unset still reaches the child.
    for (const auto& [name, value] : command.env) entries.push_back(name + "=" + value);
    return entries;
}

// Builds the null-terminated array exec expects. The pointers lead into the strings, which must
// stay alive and unchanged until then.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

Process::Process(const Command& command) : stopSignal_(command.stopSignal) {
    if (command.argv.empty()) return;
    std::vector<std::string> args = command.argv;
    std::vector<std::string> envs = ChildEnvironment(command);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(envs);
    int fds[2] = {-1, -1};
    int outFile = -1;
    if (command.out.empty()) {
        // Close-on-exec keeps other children from inheriting the write end, which would hold back
        // the end of file ReadLine looks for. The copies made by dup2 do not carry the flag.
        if (pipe2(fds, O_CLOEXEC) != 0) return;
    } else {
        outFile = open(command.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (outFile < 0) return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (!command.cwd.empty() && chdir(command.cwd.c_str()) != 0) _exit(126);
        if (outFile >= 0) {
            dup2(outFile, STDOUT_FILENO);
            dup2(outFile, STDERR_FILENO);
        } else {
            dup2(fds[1], STDOUT_FILENO);
        }
        // PATH is looked up in this process's environment, not in envp. A failed exec still leaves
        // ok() true and shows as exit code 127.
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (outFile >= 0) close(outFile);
    if (fds[1] >= 0) close(fds[1]);
    if (pid < 0) {
        if (fds[0] >= 0) close(fds[0]);
        return;
    }
    pid_ = pid;
    out_ = fds[0];
    if (out_ >= 0) fcntl(out_, F_SETFL, O_NONBLOCK);
}

Process::Process(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env, const std::filesystem::path& cwd,
                 const std::filesystem::path& out)
    : Process([&] {
          Command command;
          command.argv = argv;
          command.env = env;
          command.cwd = cwd;
          command.out = out;
          return command;
      }()) {}

Process::~Process() {
    // The pipe is closed only after the child is reaped, so output written during its shutdown
    // raises no SIGPIPE.
    Stop(stopSignal_);
    if (out_ >= 0) close(out_);
}

bool Process::Running() {
    if (status_ || pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    // A child ended by SIGKILL (9) gives 128 + 9 = 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

std::optional<int> Process::Wait(std::chrono::milliseconds limit) {
    WaitUntil([&] { return !Running(); }, limit);
    return status_;
}

void Process::Stop(int signal) {
    if (!Running()) return;
    kill(pid_, signal);
    int status = 0;
    // Waits without a limit, so the signal must be one that ends the child.
    waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<std::string> Process::ReadLine(const std::string& prefix,
                                             std::chrono::milliseconds limit) {
    if (out_ < 0) return std::nullopt;
    std::optional<std::string> found;
    WaitUntil(
        [&] {
            char c;
            // Reading byte by byte leaves later lines in the pipe for the next call, while a line
            // cut off by the limit stays in pending_. Lines without the prefix are dropped.
            for (ssize_t n; (n = read(out_, &c, 1)) != 0;) {
                if (n < 0) return false;  // nothing more yet
                if (c != '\n') {
                    pending_ += c;
                    continue;
                }
                const std::string line = std::exchange(pending_, {});
                if (line.starts_with(prefix)) {
                    found = line.substr(prefix.size());
                    return true;
                }
            }
            return true;  // the child closed its output: no more lines
        },
        limit, std::chrono::milliseconds(20));
    return found;
}

}  // namespace testsupport
