// Programs started with CreateProcessW: the command line the program sees,
// the directory it starts in, exit codes and the wait limit.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/RunningProgram.h"
#include "tests/support/win32/TempDir.h"

namespace {

using testsupport::BuiltFile;
using testsupport::ReadFile;
using testsupport::TempDir;
namespace fs = std::filesystem;

// StartDetached and RunAndWait take narrow strings, so wide test paths pass through here before
// they enter an argument list or an expected text.
std::string Narrow(const std::wstring& path) { return fs::path(path).string(); }

// Lines of "seen.txt" after `start` ran in `dir`.
std::string Seen(const TempDir& dir) {
    // A marker instead of an empty text lets a failed comparison tell a child that never finished
    // writing from one that wrote the wrong thing.
    if (!testsupport::WaitForFile(dir.path() / "seen.txt")) return "<not started>";
    return ReadFile(dir.path() / "seen.txt");
}

TEST(StartDetached, GameLineReachesTheGameAsWrittenInTheCurrentDirectory) {
    TempDir dir(L"game");
    ASSERT_TRUE(platform::CreateDirectoryTree(dir / L"qor"));
    // The helper is copied under the game's name, so that the relative program path used below
    // leads to a real executable.
    ASSERT_TRUE(
        CopyFileW(BuiltFile(L"show_args.exe").c_str(), (dir / L"qor\\qor.exe").c_str(), TRUE));
    // Two things depend on this directory: "./qor/qor.exe" is resolved against it, and the child
    // inherits it, which puts seen.txt where Seen looks.
    ASSERT_TRUE(platform::ChangeCurrentDirectory(dir.path().wstring()));
    // The game's fields, split at the spaces of "%s/qor.exe %s %d %d end".
    ASSERT_TRUE(platform::StartDetached({"./qor/qor.exe", "5ri45oiP", "0", "1312", "end"}));
    // No field holds a blank or a quote, so the raw command line must equal the fields joined by
    // single spaces, with no quotes added around any of them.
    EXPECT_EQ(Seen(dir), "line:./qor/qor.exe 5ri45oiP 0 1312 end\ncwd:" + Narrow(dir.path()) +
                             "\narg:./qor/qor.exe\narg:5ri45oiP\narg:0\narg:1312\narg:end\n");
}

TEST(StartDetached, ArgumentsWithBlanksAndQuotesArriveWhole) {
    TempDir dir(L"args");
    ASSERT_TRUE(platform::ChangeCurrentDirectory(dir.path().wstring()));
    // Each entry tests one quoting rule of the C runtime. The path with spaces needs quotes, so
    // its last backslash must be doubled or it would escape the closing quote. In the entry with
    // two backslashes before a quote, those become four and a fifth escapes the quote. The empty
    // argument must be sent as a pair of quotes or it would vanish, and "plain" after it would
    // show the shift.
    const std::vector<std::string> argv = {Narrow(BuiltFile(L"show_args.exe")),
                                           "two words",
                                           "quote\"inside",
                                           "trailing\\",
                                           "C:\\dir with space\\",
                                           "back\\\\\"q",
                                           "",
                                           "plain"};
    ASSERT_TRUE(platform::StartDetached(argv));
    std::string expected;
    // The expected lines form one unbroken block starting with the program itself, so a split,
    // lost or reordered argument makes the search fail.
    for (const std::string& a : argv) expected += "arg:" + a + "\n";
    const std::string seen = Seen(dir);
    EXPECT_NE(seen.find(expected), std::string::npos) << seen;
}

TEST(StartDetached, ChildHoldsNoHandleOfTheLauncher) {
    TempDir dir(L"inherit");
    ASSERT_TRUE(platform::ChangeCurrentDirectory(dir.path().wstring()));
    // An inheritable handle that shares nothing, as a log file could be: while
    // any copy of it is open, nobody else can open the file.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE held = CreateFileW((dir / L"held.log").c_str(), GENERIC_WRITE, 0, &inheritable,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The child has to be alive during the check below, because a process that has ended holds no
    // handles and the test would pass without proving anything.
    ASSERT_TRUE(platform::StartDetached({Narrow(BuiltFile(L"show_args.exe")), "wait"}));
    ASSERT_TRUE(testsupport::WaitForFile(dir.path() / "seen.txt"));  // the child runs
    // Once the launcher's own handle is closed, only a copy inherited by the child could still
    // make the reopening fail with a sharing violation.
    CloseHandle(held);
    HANDLE again = CreateFileW((dir / L"held.log").c_str(), GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << "the child kept a copy: error " << GetLastError();
    if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
    ASSERT_TRUE(platform::WriteWholeFile(dir / L"stop", {}, false));
    Sleep(300);  // lets the child leave the directory before it is removed
}

// Narrow paths are UTF-8 whatever the code page, so a program in a folder
// named in Chinese starts, is found and is seen running.
TEST(StartDetached, ProgramInAFolderNamedInChineseStartsAndIsSeenRunning) {
    TempDir dir(L"wide");
    const fs::path folder = dir / L"\u6e38\u620f";
    ASSERT_TRUE(platform::CreateDirectoryTree(folder));
    ASSERT_TRUE(
        CopyFileW(BuiltFile(L"show_args.exe").c_str(), (folder / L"qor.exe").c_str(), TRUE));
    ASSERT_TRUE(platform::ChangeCurrentDirectory(dir.path().wstring()));
    const std::string program = platform::WideToUtf8((folder / L"qor.exe").wstring()).value();
    EXPECT_TRUE(platform::ProgramAvailable(program));
    EXPECT_EQ(platform::RunAndWait({program, "exit", "7"}, 30000), 7);
    fs::remove(dir / L"seen.txt");
    ASSERT_TRUE(platform::StartDetached({program, "wait"}));
    ASSERT_TRUE(testsupport::WaitForFile(dir.path() / "seen.txt"));
    EXPECT_TRUE(platform::ProgramFileRunning(program));
    ASSERT_TRUE(platform::WriteWholeFile(dir / L"stop", {}, false));
    Sleep(300);  // lets the child leave the directory before it is removed
}

TEST(StartDetached, ProgramThatCannotStartGivesFalse) {
    TempDir dir(L"missing");
    ASSERT_TRUE(platform::ChangeCurrentDirectory(dir.path().wstring()));
    // In order: no program at all, an empty program name, a relative path with nothing behind it
    // in this fresh directory, and a full path to a file that does not exist.
    const std::vector<std::vector<std::string>> cases = {
        {}, {""}, {"./qor/qor.exe", "x"}, {Narrow(dir / L"no-such-program.exe")}};
    for (const auto& argv : cases) {
        EXPECT_FALSE(platform::StartDetached(argv)) << (argv.empty() ? "<empty>" : argv[0]);
    }
}

TEST(RunAndWait, ExitCodeOrNothingAtTheLimit) {
    TempDir dir(L"wait");
    ASSERT_TRUE(platform::ChangeCurrentDirectory(dir.path().wstring()));
    const std::string helper = Narrow(BuiltFile(L"show_args.exe"));
    EXPECT_EQ(platform::RunAndWait({helper, "exit", "7"}, 30000), 7);
    EXPECT_EQ(platform::RunAndWait({helper}, 30000), 0);
    // The child is still sleeping when the 300 ms run out. The next line gives the same empty
    // result for a program that never started, so a caller cannot tell the two apart.
    EXPECT_EQ(platform::RunAndWait({helper, "sleep"}, 300), std::nullopt);
    EXPECT_EQ(platform::RunAndWait({Narrow(dir / L"absent.exe")}, 30000), std::nullopt);
    // Found on the search path like any command.
    EXPECT_EQ(platform::RunAndWait({"cmd", "/c", "exit", "3"}, 30000), 3);
}

TEST(RaiseOwnPriority, NeverLowersThePriority) {
    const DWORD before = GetPriorityClass(GetCurrentProcess());
    platform::RaiseOwnPriority();
    const DWORD after = GetPriorityClass(GetCurrentProcess());
    // Windows may refuse a higher class, so an unchanged one is accepted too; any other class
    // fails.
    EXPECT_TRUE(after == HIGH_PRIORITY_CLASS || after == REALTIME_PRIORITY_CLASS || after == before)
        << std::hex << after;
    EXPECT_GE(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    // Priority belongs to the process and the thread, not to the test, so it is set to normal here
    // for the tests that run afterwards.
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

}  // namespace
