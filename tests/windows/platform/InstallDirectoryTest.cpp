// The install directory on Windows: "C:\Games\kestrel52\qor" by default, and
// a setting that names a folder outside the ANSI code page kept whole, as
// wide text, from the environment to the directory made current and the
// lock taken in it.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/Install.h"
#include "app/SingleInstance.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"
#include "tests/support/win32/TempDir.h"
#include "util/Settings.h"

namespace {

namespace fs = std::filesystem;

class InstallDirectoryTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::ReleaseInstanceLock();
        SetEnvironmentVariableW(L"KRN_INSTALL_DIR", nullptr);
        SetCurrentDirectoryW(start_.c_str());
    }
    std::wstring start_ = platform::CurrentDirectory();
};

TEST_F(InstallDirectoryTest, DefaultIsTheGamesFolderOfDriveC) {
    SetEnvironmentVariableW(L"KRN_INSTALL_DIR", nullptr);
    EXPECT_EQ(settings::InstallDirectory(), L"C:\\Games\\kestrel52\\qor");
}

TEST_F(InstallDirectoryTest, SettingOutsideTheAnsiCodePageIsKeptWhole) {
    testsupport::TempDir root(L"install");
    // Chinese and Cyrillic: no single ANSI code page holds both.
    const std::wstring dir =
        root.path().wstring() + L"\\\u6e38\u620f \u0418\u0433\u0440\u0430\\qor";
    const struct {
        std::wstring set;
        std::wstring expected;
    } kCases[] = {
        {dir, dir},
        {dir + L"\\", dir},
        {dir + L"/", dir},
        {L"C:\\", L"C:\\"},
    };
    for (const auto& c : kCases) {
        SetEnvironmentVariableW(L"KRN_INSTALL_DIR", c.set.c_str());
        EXPECT_EQ(settings::InstallDirectory(), c.expected);
    }

    SetEnvironmentVariableW(L"KRN_INSTALL_DIR", dir.c_str());
    PrepareInstallDirectory();
    EXPECT_FALSE(InstallDirectoryRefused());
    EXPECT_FALSE(InstallDirectory().empty());
    EXPECT_EQ(fs::path(platform::CurrentDirectory()), fs::path(dir));
    EXPECT_EQ(platform::TakeInstanceLock(InstanceLockFile()), platform::InstanceLockResult::kHeld);
    EXPECT_TRUE(fs::exists(fs::path(dir) / L"KRNLaunch.lock"));
    const std::optional<platform::InstanceLockHolder> holder =
        platform::InstanceLockOwner(InstanceLockFile());
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->pid, static_cast<long>(GetCurrentProcessId()));
}

}  // namespace
