// The install steps of start-up on a real file system: a private install
// directory (KRN_INSTALL_DIR), home and configuration folders per test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/Install.h"
#include "app/KRNLaunch.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tests/integration/InstallLog.h"
#include "tests/support/TestSupport.h"
#include "util/Resources.h"

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kEmulationKey[] =
    L"SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION";

std::string Resource(unsigned id, const char* type) {
    const auto bytes = AppResourceModule().FindFile(id, type);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : "";
}

class Install : public ::testing::Test {
protected:
    void SetUp() override {
        saved_cwd_ = fs::current_path();
        install_ = dir_.path() / "Games dir/kestrel52/qor";
        home_ = dir_.path() / "home";
        fs::create_directories(home_ / "Desktop");
        setenv("KRN_INSTALL_DIR", install_.c_str(), 1);
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
        unsetenv("XDG_DESKTOP_DIR");
    }
    void TearDown() override { fs::current_path(saved_cwd_); }

    // The start-up order's install steps, as one run performs them.
    void RunInstallSteps() {
        EnableDebugPrivilege();
        SetBrowserEmulation();
        PrepareInstallDirectory();
        InstallLauncherCopy();
        CKRNLaunchApp app;
        app.m_strFrom = "test";
        app.InstallPayloads();
    }

    fs::path Shortcut() const { return home_ / "Desktop/Varnholm.desktop"; }
    fs::path InstalledCopy() const {
        return install_ / fs::path(platform::ExecutablePathBytes()).filename();
    }

    // Every file the install touches, with what would show a rewrite.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const fs::path& root : {install_, home_}) {
            for (const auto& e : fs::recursive_directory_iterator(root)) {
                if (e.path().string().find("/logs") != std::string::npos) continue;
                struct stat st {};
                lstat(e.path().c_str(), &st);
                files[e.path().string()] =
                    std::to_string(st.st_ino) + "/" + std::to_string(st.st_size) + "/" +
                    std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
            }
        }
        return files;
    }

    testsupport::TempDir dir_;
    fs::path saved_cwd_, install_, home_;
};

TEST_F(Install, FirstRunPutsEverythingInPlace) {
    RunInstallSteps();
    EXPECT_EQ(fs::canonical(install_), fs::current_path());
    EXPECT_EQ(testsupport::ReadFile(platform::ExecutablePathBytes()),
              testsupport::ReadFile(InstalledCopy()));
    EXPECT_EQ(0, access(InstalledCopy().c_str(), X_OK));
    EXPECT_EQ(Resource(141, "DLL"), testsupport::ReadFile(install_ / "qor/7za.dll"));
    EXPECT_EQ(Resource(162, "EXE"), testsupport::ReadFile(install_ / "uninst.exe"));
    EXPECT_EQ(0, access((install_ / "uninst.exe").c_str(), X_OK));
    EXPECT_TRUE(fs::exists(Shortcut()));
    EXPECT_EQ(11001u, platform::RegistryGetDword(
                          platform::RegistryRoot::kLocalMachine, kEmulationKey,
                          platform::Utf8ToWide(InstalledCopy().filename().string()).value())
                          .value_or(0));
}

TEST_F(Install, SecondRunRewritesOnlyTheRegistryValue) {
    RunInstallSteps();
    const std::wstring name = platform::Utf8ToWide(InstalledCopy().filename().string()).value();
    ASSERT_TRUE(
        platform::RegistrySetDword(platform::RegistryRoot::kLocalMachine, kEmulationKey, name, 7));
    const auto before = Snapshot();
    RunInstallSteps();
    EXPECT_EQ(before, Snapshot());
    EXPECT_EQ(11001u,
              platform::RegistryGetDword(platform::RegistryRoot::kLocalMachine, kEmulationKey, name)
                  .value_or(0));
}

TEST_F(Install, ExistingFilesAreNeverReplaced) {
    fs::create_directories(install_ / "qor");
    testsupport::WriteFile(install_ / "uninst.exe", "someone else's");
    testsupport::WriteFile(InstalledCopy(), "older launcher");
    RunInstallSteps();
    EXPECT_EQ("someone else's", testsupport::ReadFile(install_ / "uninst.exe"));
    EXPECT_EQ("older launcher", testsupport::ReadFile(InstalledCopy()));
    EXPECT_EQ(Resource(141, "DLL"), testsupport::ReadFile(install_ / "qor/7za.dll"));
}

TEST_F(Install, ShortcutReturnsOnlyWithTheEngine) {
    RunInstallSteps();
    ASSERT_TRUE(fs::exists(Shortcut()));
    const struct {
        const char* name;
        bool remove_engine;
        bool shortcut_expected;
    } kCases[] = {{"shortcut deleted alone", false, false}, {"engine deleted too", true, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove(Shortcut());
        if (c.remove_engine) fs::remove(install_ / "qor/7za.dll");
        RunInstallSteps();
        EXPECT_EQ(c.shortcut_expected, fs::exists(Shortcut()));
        EXPECT_EQ(Resource(141, "DLL"), testsupport::ReadFile(install_ / "qor/7za.dll"));
    }
}

TEST_F(Install, ShortcutLogLineOnlyWhenTheShortcutIsMade) {
    PrepareInstallDirectory();
    installtest::StartLog();
    RunInstallSteps();
    RunInstallSteps();
    const std::vector<std::string> lines = installtest::StopLogAndReadInfo(install_);
    EXPECT_EQ(std::vector<std::string>{"Source:test,wszPathLink:" + Shortcut().string()}, lines);
}

TEST_F(Install, LongInstalledPathIsCutTo99Characters) {
    // Long enough that the formatted path ends inside the file name.
    std::string dir = (dir_.path() / "d").string();
    dir += std::string(93 - dir.size(), 'x');
    install_ = dir;
    setenv("KRN_INSTALL_DIR", dir.c_str(), 1);
    PrepareInstallDirectory();
    InstallLauncherCopy();
    const std::string cut = (dir + "/" + InstalledCopy().filename().string()).substr(0, 99);
    EXPECT_EQ(testsupport::ReadFile(platform::ExecutablePathBytes()), testsupport::ReadFile(cut));
}

TEST_F(Install, UnusableInstallDirectoryLeavesTheCurrentOne) {
    testsupport::WriteFile(dir_.path() / "file", "x");
    setenv("KRN_INSTALL_DIR", (dir_.path() / "file/qor").c_str(), 1);
    fs::current_path(dir_.path());
    PrepareInstallDirectory();
    EXPECT_EQ(fs::canonical(dir_.path()), fs::current_path());
}

TEST(WriteResourceToFile, WholeResourceOrFalse) {
    static const unsigned char kBytes[] = {'p', 'a', 'y', 0, 'd'};
    static const ResourceEntry kFiles[] = {{1, "DLL", kBytes, sizeof kBytes},
                                           {2, "DLL", kBytes, 0}};
    const ResourceModule module{kFiles, {}};
    testsupport::TempDir dir;
    const std::string whole(reinterpret_cast<const char*>(kBytes), sizeof kBytes);
    const struct {
        const char* name;
        fs::path path;
        unsigned id;
        const wchar_t* type;
        bool ok;
    } kCases[] = {
        {"written", dir.path() / "a.dll", 1, L"DLL", true},
        {"longer file truncated", dir.path() / "long.dll", 1, L"DLL", true},
        {"unknown id", dir.path() / "b.dll", 9, L"DLL", false},
        {"other type", dir.path() / "c.dll", 1, L"EXE", false},
        {"empty resource", dir.path() / "d.dll", 2, L"DLL", false},
        {"no such folder", dir.path() / "none/e.dll", 1, L"DLL", false},
    };
    testsupport::WriteFile(dir.path() / "long.dll", std::string(100, 'z'));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = platform::Utf8ToWide(c.path.string()).value();
        EXPECT_EQ(c.ok, WriteResourceToFile(path, c.id, module, c.type));
        if (c.ok) {
            EXPECT_EQ(whole, testsupport::ReadFile(c.path));
        } else {
            EXPECT_FALSE(fs::exists(c.path));
        }
    }
}

}  // namespace
