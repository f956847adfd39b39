// What the launcher asks of its own process: libraries loaded at run time,
// thread ids, the debug privilege, the instance lock.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/InstanceLock.h"
#include "platform/Privilege.h"
#include "platform/SharedLibrary.h"
#include "platform/ThreadId.h"
#include "tests/support/win32/TempDir.h"

namespace {

using testsupport::BuiltFile;
using testsupport::TempDir;

TEST(SharedLibrary, LoadsTheNamedFileAndFindsItsExports) {
    TempDir dir(L"lib");
    ASSERT_TRUE(
        CopyFileW(BuiltFile(L"test_library.dll").c_str(), (dir / L"7za.dll").c_str(), TRUE));
    // Lets the bare name in the second pass be found through the current directory.
    SetCurrentDirectoryW(dir.path().c_str());
    for (const std::wstring& name : {dir / L"7za.dll", std::wstring(L"7za.dll")}) {
        std::string error;
        // Scoped to one pass, so the object is gone before the next name is tried and before the
        // temporary directory's destructor runs.
        const std::unique_ptr<platform::SharedLibrary> lib =
            platform::SharedLibrary::Load(name, error);
        ASSERT_TRUE(lib) << error;
        // Nothing checks this cast: the type must match the export, which takes no arguments and
        // returns an int.
        const auto answer = reinterpret_cast<int (*)()>(lib->Symbol("krn_answer"));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        EXPECT_EQ(lib->Symbol("krn_absent"), nullptr);
    }
}

TEST(SharedLibrary, FailureSaysWhy) {
    TempDir dir(L"nolib");
    ASSERT_TRUE(CopyFileW(BuiltFile(L"show_args.exe").c_str(), (dir / L"text.dll").c_str(), TRUE));
    // The unnamed stream is destroyed at the end of the statement, which writes and closes the
    // file before it is loaded.
    std::ofstream(dir.path() / L"broken.dll") << "not a library";
    for (const std::wstring& name : {dir / L"absent.dll", dir / L"broken.dll", std::wstring()}) {
        // Fresh in each pass, so a message left by an earlier failure cannot satisfy the check.
        std::string error;
        EXPECT_EQ(platform::SharedLibrary::Load(name, error), nullptr);
        EXPECT_FALSE(error.empty()) << std::filesystem::path(name).string();
    }
}

TEST(CurrentThreadId, NamesTheCallingThread) {
    const unsigned long main = platform::CurrentThreadId();
    unsigned long other = 0;
    // Joining first makes the other thread's write to `other` complete and visible to the
    // comparison.
    std::thread([&] { other = platform::CurrentThreadId(); }).join();
    EXPECT_NE(main, other);
    // Goes from the number back to a thread: the system opens a handle by that id, and the handle
    // must name the caller.
    HANDLE self = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, main);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(GetThreadId(self), GetCurrentThreadId());
    CloseHandle(self);
}

// Whether the privilege can be had depends on the account, so neither outcome is demanded; the
// function's answer just has to agree with the token.
TEST(EnableDebugging, TokenHoldsTheDebugPrivilegeEnabled) {
    const bool granted = platform::EnableDebugging();
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    PRIVILEGE_SET set{};
    set.PrivilegeCount = 1;
    set.Control = PRIVILEGE_SET_ALL_NECESSARY;
    ASSERT_TRUE(LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &set.Privilege[0].Luid));
    BOOL enabled = FALSE;
    // The return value says only that the check ran. The verdict is in `enabled`, which is false
    // as well for a privilege that is held but not enabled.
    ASSERT_TRUE(PrivilegeCheck(token, &set, &enabled));
    CloseHandle(token);
    EXPECT_EQ(granted, enabled != FALSE);
}

TEST(InstanceLock, HeldBusyReleasedAndNamesItsHolder) {
    TempDir dir(L"lock");
    const std::string path = (dir.path() / "KRNLaunch.lock").string();
    ASSERT_EQ(platform::TakeInstanceLock(path), platform::InstanceLockResult::kHeld);
    const long pid = static_cast<long>(GetCurrentProcessId());
    // The window is 0 until one is published; publishing changes that part and keeps the process
    // id.
    EXPECT_EQ(platform::InstanceLockOwner(path), (platform::InstanceLockHolder{pid, 0}));
    platform::PublishInstanceWindow(0x10a2c);
    EXPECT_EQ(platform::InstanceLockOwner(path), (platform::InstanceLockHolder{pid, 0x10a2c}));
    // Taking the lock again is refused even within the process that holds it, until it is
    // released.
    EXPECT_EQ(platform::TakeInstanceLock(path), platform::InstanceLockResult::kBusy);
    platform::ReleaseInstanceLock();
    EXPECT_EQ(platform::TakeInstanceLock(path), platform::InstanceLockResult::kHeld);
    platform::ReleaseInstanceLock();
    // The lock was released just before, so this answer comes from the missing directory and not
    // from a lock still held.
    EXPECT_EQ(platform::TakeInstanceLock((dir.path() / "absent" / "x.lock").string()),
              platform::InstanceLockResult::kUnavailable);
    // Starts with digits on purpose: a parser that stopped at the "x" would report process 12 as
    // the holder.
    std::ofstream(dir.path() / "junk.lock") << "12x";
    EXPECT_EQ(platform::InstanceLockOwner((dir.path() / "junk.lock").string()), std::nullopt);
}

}  // namespace
