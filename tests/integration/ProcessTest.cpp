// Starting detached programs: real children, their directory, their
// arguments, and that none is left behind as a zombie.
#include "platform/Process.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Polls `done` for up to five seconds.
bool WaitFor(const std::function<bool()>& done) {
    return testsupport::WaitUntil(done, std::chrono::seconds(5), std::chrono::milliseconds(20));
}

// The session id of `pid` from /proc, or -1.
long SessionOf(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The second stat field is the command name in parentheses and may itself hold spaces or ')',
    // so only the last ')' ends it. In "12 (a) b) S 1 12 12" the fields are read from "S" on,
    // since close + 2 skips the bracket and the blank after it. A process that is gone gives an
    // empty text and so -1.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    long ppid = 0, pgrp = 0, session = -1;
    fields >> state >> ppid >> pgrp >> session;
    return session;
}

TEST(StartDetached, RunsInTheCurrentDirectoryInItsOwnSessionAndIsReaped) {
    testsupport::TempDir tmp;
    const fs::path old = fs::current_path();
    // The child inherits this directory. It belongs to the whole test process, so it is put back
    // before the first assertion can leave the test.
    fs::current_path(tmp.path());
    // The pid is written under another name and then moved, so "pid" is complete as soon as it
    // exists. The sleep keeps the child alive long enough for its session to be read from /proc.
    const bool started = platform::StartDetached(
        {"/bin/sh", "-c", "echo $$ > pid.tmp && mv pid.tmp pid; pwd > cwd; sleep 0.3", "sh"});
    fs::current_path(old);
    ASSERT_TRUE(started);

    ASSERT_TRUE(WaitFor([&] { return fs::exists(tmp.path() / "pid"); }));
    const long pid = std::stol(testsupport::ReadFile(tmp.path() / "pid"));
    EXPECT_EQ(SessionOf(pid), pid) << "the child leads a session of its own";
    // The child writes "cwd" after "pid": until then it may not exist.
    ASSERT_TRUE(WaitFor([&] {
        // The shell creates "cwd" empty before pwd writes to it, so existence alone is not enough.
        // The error code overload keeps a missing file from throwing.
        std::error_code error;
        const auto size = fs::file_size(tmp.path() / "cwd", error);
        return !error && size > 0;
    }));
    EXPECT_EQ(testsupport::ReadFile(tmp.path() / "cwd"), tmp.path().string() + "\n");
    // A child that nobody waited for would stay in /proc as a zombie.
    EXPECT_TRUE(WaitFor([&] { return !fs::exists("/proc/" + std::to_string(pid)); }))
        << "child " << pid << " was not reaped";
}

TEST(StartDetached, PassesArgumentsUntouchedWithoutAShell) {
    testsupport::TempDir tmp;
    const fs::path out = tmp.path() / "args";
    const std::vector<std::string> args = {"$HOME", "a b", "; touch pwned", "*", ""};
    // The word after the script becomes $0, here the output path, and the rest become "$@". printf
    // repeats its format for each argument, so every one gets its own brackets and the empty one
    // shows as [].
    std::vector<std::string> argv = {"/bin/sh", "-c", "printf '[%s]' \"$@\" > \"$0\"",
                                     out.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(platform::StartDetached(argv));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(out) && fs::file_size(out) > 0; }));
    EXPECT_EQ(testsupport::ReadFile(out), "[$HOME][a b][; touch pwned][*][]");
}

TEST(StartDetached, ProgramThatCannotRunGivesFalse) {
    testsupport::TempDir tmp;
    const fs::path notExecutable = tmp.path() / "data.txt";
    testsupport::WriteFile(notExecutable, "#!/bin/sh\n");
    // An empty command line, an empty name, a missing path, a name to be looked up, a plain file
    // with a #! line and a directory: each must come back as false to the caller.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {""},
        {"/nonexistent/program"},
        {"krn-no-such-program-anywhere"},
        {notExecutable.string()},
        {tmp.path().string()},
    };
    for (const auto& argv : cases) {
        EXPECT_FALSE(platform::StartDetached(argv)) << (argv.empty() ? "<empty>" : argv[0]);
    }
}

TEST(RaiseOwnPriority, NeverLowersThePriority) {
    const int before = getpriority(PRIO_PROCESS, 0);
    platform::RaiseOwnPriority();
    const int after = getpriority(PRIO_PROCESS, 0);
    // A smaller nice value means a higher priority. Equal values pass, because a process without
    // privileges may not be allowed to raise itself; root can, down to the limit of -20.
    EXPECT_LE(after, before);
    if (geteuid() == 0) {
        EXPECT_EQ(after, -20);
    }
}

}  // namespace
