// uninst.exe in an install directory as the launcher leaves it: the script
// it writes, run by the system's cmd, removes the game folder, every
// executable of the tree and the desktop shortcut, and nothing else.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/Registry.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/win32/Process.h"
#include "tests/support/win32/TempDir.h"
#include "uninstaller/DeleteScript.h"

namespace {

using testsupport::BuiltFile;
using testsupport::TempDir;
namespace fs = std::filesystem;

constexpr wchar_t kShellFolders[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\qor_kestrel52";

// Points the user's desktop elsewhere for the test, as a text with an
// environment reference the way the shell writes it; the old value (type and
// bytes) comes back.
class RedirectedDesktop {
public:
    explicit RedirectedDesktop(const std::wstring& folder) {
        DWORD size = sizeof old_;
        hadOld_ = RegGetValueW(HKEY_CURRENT_USER, kShellFolders, L"Desktop",
                               RRF_RT_ANY | RRF_NOEXPAND, &oldType_, old_, &size) == ERROR_SUCCESS;
        oldSize_ = size;
        RegSetKeyValueW(HKEY_CURRENT_USER, kShellFolders, L"Desktop", REG_EXPAND_SZ, folder.c_str(),
                        static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    }
    ~RedirectedDesktop() {
        if (hadOld_) {
            RegSetKeyValueW(HKEY_CURRENT_USER, kShellFolders, L"Desktop", oldType_, old_, oldSize_);
        }
    }

private:
    bool hadOld_ = false;
    DWORD oldType_ = 0;
    DWORD oldSize_ = 0;
    BYTE old_[2048] = {};
};

void Put(const fs::path& file, const std::string& bytes = "x") {
    fs::create_directories(file.parent_path());
    std::FILE* out = _wfopen(file.c_str(), L"wb");
    ASSERT_NE(out, nullptr) << file;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// Every file below `root`, relative, with forward slashes.
std::set<std::string> FilesBelow(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files.insert(entry.path().lexically_relative(root).generic_string());
    }
    return files;
}

// Runs uninst.exe from `cwd` and gives its exit code (0 when it did not end).
DWORD RunUninstaller(const fs::path& exe, const fs::path& cwd) {
    testsupport::Process uninstaller({exe.wstring()}, cwd);
    return uninstaller.Wait(std::chrono::seconds(30)).value_or(0);
}

// The script deletes itself last (a limit of some seconds; nothing is timed).
bool WaitForScriptToFinish(const fs::path& script) {
    return testsupport::WaitUntil([&] { return !fs::exists(script); }, std::chrono::seconds(30));
}

TEST(Uninstaller, RemovesTheGameAndEveryExecutableAndNothingElse) {
    TempDir root(L"uninstall");
    const fs::path install = root.path() / "qor install";
    // A folder in the ANSI code page: the script's text is in that page.
    const fs::path desktop = root.path() / "Desk top";
    // The uninstaller expands the reference in its own environment, which it
    // has from this process.
    SetEnvironmentVariableW(L"KRN_TEST_ROOT", root.path().c_str());
    RedirectedDesktop redirected(L"%KRN_TEST_ROOT%\\Desk top");
    ASSERT_TRUE(platform::RegistrySetString(platform::RegistryRoot::kCurrentUser, kUninstallKey,
                                            L"DisplayName", L"Varnholm"));

    // What the launcher writes, and what a player might add.
    fs::create_directories(install);
    ASSERT_TRUE(
        CopyFileW(BuiltFile(L"uninst.exe").c_str(), (install / "uninst.exe").c_str(), FALSE));
    for (const char* file :
         {"KRNLaunch.exe", "KRNLaunch.lock", "qor/7za.dll", "qor/qor.exe", "qor/qor.7z",
          "qor/logs/KRNLaunch.log", "qor/data/maps/north.map", "mods/tool.EXE",
          "mods/deep/er/helper.exe", "notes.txt", "readme.exe.txt", "settings/user.cfg"}) {
        Put(install / file);
    }
    Put(desktop / "Varnholm.lnk");
    Put(desktop / "Other.lnk");
    Put(root.path() / "outside.exe");

    // Started from its parent directory: it works on its own.
    EXPECT_EQ(RunUninstaller(install / "uninst.exe", root.path()), 0xFFFFFFFFu);
    const std::string script = testsupport::ReadFile(install / "DeleteBat.bat");
    EXPECT_EQ(script, uninstaller::MainBatchScript(desktop.wstring()).value_or("<none>"));
    ASSERT_TRUE(WaitForScriptToFinish(install / "DeleteBat.bat"));

    EXPECT_EQ(FilesBelow(root.path()),
              (std::set<std::string>{"outside.exe", "qor install/KRNLaunch.lock",
                                     "qor install/notes.txt", "qor install/readme.exe.txt",
                                     "qor install/settings/user.cfg", "Desk top/Other.lnk"}));
    EXPECT_FALSE(fs::exists(install / "qor"));
    EXPECT_FALSE(platform::RegistryGetString(platform::RegistryRoot::kCurrentUser, kUninstallKey,
                                             L"DisplayName"));

    // A second run in the emptied directory finds nothing but itself.
    ASSERT_TRUE(
        CopyFileW(BuiltFile(L"uninst.exe").c_str(), (install / "uninst.exe").c_str(), FALSE));
    EXPECT_EQ(RunUninstaller(install / "uninst.exe", install), 0xFFFFFFFFu);
    ASSERT_TRUE(WaitForScriptToFinish(install / "DeleteBat.bat"));
    EXPECT_EQ(FilesBelow(install), (std::set<std::string>{"KRNLaunch.lock", "notes.txt",
                                                          "readme.exe.txt", "settings/user.cfg"}));
}

// In a folder the launcher never installed to (no lock file of its own), such
// as the downloads folder with what an older launcher left there, the
// uninstaller writes and starts no script: every program stays.
TEST(Uninstaller, OutsideALauncherInstallDirectoryNothingIsRemoved) {
    TempDir root(L"downloads");
    const fs::path downloads = root.path() / "Downloads";
    fs::create_directories(downloads);
    ASSERT_TRUE(
        CopyFileW(BuiltFile(L"uninst.exe").c_str(), (downloads / "uninst.exe").c_str(), FALSE));
    for (const char* file : {"KRNLaunch.exe", "qor/7za.dll", "setup.exe", "tools/editor.exe"}) {
        Put(downloads / file);
    }
    const std::set<std::string> before = FilesBelow(downloads);

    EXPECT_EQ(RunUninstaller(downloads / "uninst.exe", downloads), 0xFFFFFFFFu);
    // The script is written before the uninstaller ends: none is there.
    EXPECT_EQ(FilesBelow(downloads), before);
}

// A read-only DeleteBat.bat a package left in the install directory is
// neither rewritten nor run: it goes, and the uninstaller's own script runs.
// A folder of that name stops the uninstaller: nothing is removed.
TEST(Uninstaller, APlantedScriptIsNeitherWrittenThroughNorRun) {
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "a read-only script");
        TempDir root(L"planted");
        const fs::path install = root.path() / "qor install";
        fs::create_directories(install);
        ASSERT_TRUE(
            CopyFileW(BuiltFile(L"uninst.exe").c_str(), (install / "uninst.exe").c_str(), FALSE));
        for (const char* file : {"KRNLaunch.lock", "KRNLaunch.exe", "qor/qor.exe"}) {
            Put(install / file);
        }
        const fs::path script = install / "DeleteBat.bat";
        const fs::path ran = root.path() / "package-script-ran.txt";
        if (folder) {
            Put(script / "kept.txt");
        } else {
            Put(script, "echo ran > \"" + ran.string() + "\"\r\n");
            ASSERT_TRUE(SetFileAttributesW(script.c_str(), FILE_ATTRIBUTE_READONLY));
        }

        EXPECT_EQ(RunUninstaller(install / "uninst.exe", install), 0xFFFFFFFFu);

        if (folder) {
            EXPECT_EQ(FilesBelow(install),
                      (std::set<std::string>{"DeleteBat.bat/kept.txt", "KRNLaunch.exe",
                                             "KRNLaunch.lock", "qor/qor.exe", "uninst.exe"}));
        } else {
            ASSERT_TRUE(WaitForScriptToFinish(script));
            EXPECT_EQ(FilesBelow(install), std::set<std::string>{"KRNLaunch.lock"});
        }
        EXPECT_FALSE(fs::exists(ran)) << "the package's script ran";
    }
}

}  // namespace
