// The built uninstaller run as a real process in temporary install
// directories, with its detached removal script left to finish.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include "platform/Registry.h"
#include "tests/support/TestSupport.h"
#include "uninstaller/DeleteScript.h"
#include "uninstaller/Uninstaller.h"
#include "util/LauncherMark.h"

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\qor_kestrel52";
constexpr wchar_t kShellFolders[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// A home with a desktop, a configuration directory and an install directory
// laid out as the launcher leaves it after installing the game.
class UninstallerRun : public ::testing::Test {
protected:
    void SetUp() override {
        home = tmp.path() / "home";
        config = tmp.path() / "config";
        desktop = home / "Desktop";
        install = home / "Games" / "kestrel52" / "qor";
        for (const fs::path& d : {desktop, config, install}) fs::create_directories(d);
        // The registry store of the uninstaller run is the one the test sees.
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        LayOutInstallation(install);
        Put(desktop / "Varnholm.desktop");
        Put(desktop / "notes.txt");
        data = home / ".local/share";
        Put(data / "applications/com.kestrel52.Varnholm.desktop");
        Put(data / "icons/hicolor/256x256/apps/com.kestrel52.Varnholm.png");
        Put(data / "applications/other.desktop");
        Put(data / "icons/hicolor/256x256/apps/other.png");
    }

    static void Put(const fs::path& file, const std::string& bytes = "x") {
        fs::create_directories(file.parent_path());
        testsupport::WriteFile(file, bytes);
    }

    static void LayOutInstallation(const fs::path& dir) {
        Put(dir / "KRNLaunch.lock", "4242\n");
        Put(dir / "qor" / "7za.dll");
        Put(dir / "qor" / "logs" / "KRNLaunch_2026-12-14.log");
        Put(dir / "qor" / "game.7z");
        Put(dir / "qor" / "game" / "qor.exe");
        Put(dir / "qor" / "game" / "data" / "maps" / "north.dat");
        fs::copy_file(KRN_LAUNCHER_EXE, dir / "KRNLaunch", fs::copy_options::overwrite_existing);
        fs::copy_file(KRN_UNINST_EXE, dir / "uninst.exe", fs::copy_options::overwrite_existing);
    }

    // Runs the uninstaller at `exe` from `cwd` with the environment `env`
    // (assignments for env(1)), waits for its script in the uninstaller's
    // directory to remove itself, and returns the exit status.
    int RunUninstaller(const fs::path& exe, const fs::path& cwd, const std::string& env = "") {
        const int status = RunOnly(exe, cwd, env);
        const fs::path script = exe.parent_path() / uninstaller::kShellScriptName;
        EXPECT_TRUE(
            testsupport::WaitUntil([&] { return !fs::exists(script); }, std::chrono::seconds(10)))
            << "the script did not finish";
        return status;
    }

    // Runs the uninstaller and returns its exit status; its standard error
    // goes to `errors`.
    int RunOnly(const fs::path& exe, const fs::path& cwd, const std::string& env = "",
                const fs::path& errors = "/dev/null") {
        using uninstaller::ShellQuote;
        return testsupport::Run("cd " + ShellQuote(cwd.string()) + " && env " + env + " " +
                                ShellQuote(exe.string()) + " >/dev/null 2>" +
                                ShellQuote(errors.string()));
    }

    testsupport::TempDir tmp;
    fs::path home, config, desktop, install, data;
};

// What a package leaves at the script's name is never written through and
// never run: the script goes into a new file. Something that cannot be
// removed stops the uninstaller with a line on standard error, and nothing
// is removed.
TEST_F(UninstallerRun, APlantedScriptIsNeitherWrittenThroughNorRun) {
    const fs::path ran = tmp.path() / "package-script-ran";
    const std::string packageScript = "#!/bin/sh\ntouch '" + ran.string() + "'\n";
    const fs::path outside = tmp.path() / "outside-script";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> plant;
        bool removes;
    };
    const Case cases[] = {
        {"a read-only script",
         [&](const fs::path& at) {
             Put(at, packageScript);
             fs::permissions(at, fs::perms(0555));
         },
         true},
        {"a link to a read-only script elsewhere",
         [&](const fs::path& at) {
             Put(outside, packageScript);
             fs::permissions(outside, fs::perms(0555));
             fs::create_symlink(outside, at);
         },
         true},
        {"a dangling link",
         [&](const fs::path& at) { fs::create_symlink(tmp.path() / "none", at); }, true},
        {"a folder", [&](const fs::path& at) { Put(at / "kept.txt"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayOutInstallation(install);
        const fs::path script = install / uninstaller::kShellScriptName;
        c.plant(script);
        const fs::path errors = tmp.path() / "errors.txt";

        EXPECT_EQ(RunOnly(install / "uninst.exe", install, "", errors), 255);

        const std::string said = testsupport::ReadFile(errors);
        if (c.removes) {
            EXPECT_TRUE(testsupport::WaitUntil(
                [&] { return !fs::exists(fs::symlink_status(script)); }, std::chrono::seconds(10)))
                << "the script did not finish";
            EXPECT_FALSE(fs::exists(install / "qor"));
            EXPECT_EQ(said, "");
        } else {
            EXPECT_TRUE(fs::exists(install / "qor" / "game" / "qor.exe"));
            EXPECT_TRUE(fs::exists(install / "KRNLaunch"));
            EXPECT_TRUE(fs::exists(script / "kept.txt"));
            EXPECT_EQ(
                said.rfind("uninstaller stops: cannot remove the removal script DeleteBat.sh: ", 0),
                0u)
                << said;
        }
        EXPECT_FALSE(fs::exists(ran)) << "the package's script ran";
        if (fs::exists(outside)) {
            EXPECT_EQ(testsupport::ReadFile(outside), packageScript);
        }
        fs::remove_all(script);
    }
}

TEST_F(UninstallerRun, RemovesGameExecutablesShortcutAndScriptAndKeepsTheRest) {
    Put(install / "tools" / "patcher.exe");
    Put(install / "tools" / "readme.txt");
    Put(install / "screenshot.png");
    // A link out of the tree must not lead the removal elsewhere.
    const fs::path outside = tmp.path() / "outside";
    Put(outside / "other.exe");
    fs::create_directory_symlink(outside, install / "linked");
    ASSERT_TRUE(platform::RegistrySetDword(platform::RegistryRoot::kCurrentUser, kUninstallKey,
                                           L"Installed", 1));
    ASSERT_TRUE(platform::RegistrySetDword(platform::RegistryRoot::kCurrentUser, L"Software\\Other",
                                           L"Kept", 7));

    EXPECT_EQ(RunUninstaller(install / "uninst.exe", install), 255);

    for (const char* gone : {"qor", "KRNLaunch", "uninst.exe", "tools/patcher.exe"}) {
        EXPECT_FALSE(fs::exists(install / gone)) << gone;
    }
    EXPECT_FALSE(fs::exists(desktop / "Varnholm.desktop"));
    EXPECT_FALSE(fs::exists(data / "applications/com.kestrel52.Varnholm.desktop"));
    EXPECT_FALSE(fs::exists(data / "icons/hicolor/256x256/apps/com.kestrel52.Varnholm.png"));
    for (const fs::path& kept :
         {install / "tools" / "readme.txt", install / "screenshot.png", outside / "other.exe",
          desktop / "notes.txt", data / "applications/other.desktop",
          data / "icons/hicolor/256x256/apps/other.png"}) {
        EXPECT_TRUE(fs::exists(kept)) << kept;
    }
    EXPECT_EQ(platform::RegistryGetDword(platform::RegistryRoot::kCurrentUser, kUninstallKey,
                                         L"Installed"),
              std::nullopt);
    EXPECT_EQ(platform::RegistryGetDword(platform::RegistryRoot::kCurrentUser, L"Software\\Other",
                                         L"Kept"),
              std::optional<std::uint32_t>(7));
}

// The Windows script's "del /S *.exe" ignores case and, there, also takes a
// launcher copy started under another name. Here such a copy has no
// extension: it is known by the launcher's mark. Files that merely look
// similar stay.
TEST_F(UninstallerRun, RemovesWhatTheWindowsScriptWouldAndNothingElse) {
    const fs::path launcher = KRN_LAUNCHER_EXE;
    for (const char* copy : {"Varnholm Launcher", "old/launcher-1.2"}) {
        fs::create_directories((install / copy).parent_path());
        fs::copy_file(launcher, install / copy);
    }
    Put(install / "Y.EXE");
    Put(install / "tools" / "Patch.Exe");
    // An ELF program that is not the launcher, a text that quotes the mark,
    // a link to the launcher from outside, a name that only starts like one.
    fs::copy_file("/bin/true", install / "helper");
    Put(install / "mark.txt", std::string("notes on ") + kLauncherMark);
    const fs::path outside = tmp.path() / "outside-launcher";
    fs::copy_file(launcher, outside);
    fs::create_symlink(outside, install / "linked-launcher");
    Put(install / "notes.exe.txt");

    EXPECT_EQ(RunUninstaller(install / "uninst.exe", install), 255);

    for (const char* gone : {"KRNLaunch", "Varnholm Launcher", "old/launcher-1.2", "Y.EXE",
                             "tools/Patch.Exe", "uninst.exe"}) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(install / gone))) << gone;
    }
    for (const char* kept : {"helper", "mark.txt", "linked-launcher", "notes.exe.txt"}) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(install / kept))) << kept;
    }
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(UninstallerRun, StartedFromAnotherDirectoryWorksOnlyOnItsOwn) {
    const fs::path elsewhere = tmp.path() / "elsewhere";
    Put(elsewhere / "qor" / "save.dat");
    Put(elsewhere / "KRNLaunch");
    Put(elsewhere / "sub" / "tool.exe");

    EXPECT_EQ(RunUninstaller(install / "uninst.exe", elsewhere), 255);

    for (const char* kept : {"qor/save.dat", "KRNLaunch", "sub/tool.exe"}) {
        EXPECT_TRUE(fs::exists(elsewhere / kept)) << kept;
    }
    EXPECT_FALSE(fs::exists(elsewhere / uninstaller::kShellScriptName));
    EXPECT_FALSE(fs::exists(install / "qor"));
    EXPECT_FALSE(fs::exists(install / "KRNLaunch"));
}

// A copy of the uninstaller in a folder the launcher never installed to (the
// downloads folder, with what an older launcher left there) removes nothing:
// no lock file of the launcher, no script.
TEST_F(UninstallerRun, OutsideALauncherInstallDirectoryNothingIsRemoved) {
    const fs::path downloads = home / "Downloads";
    LayOutInstallation(downloads);
    fs::remove(downloads / "KRNLaunch.lock");
    Put(downloads / "setup.exe");
    Put(downloads / "tools" / "editor.exe");
    ASSERT_TRUE(platform::RegistrySetDword(platform::RegistryRoot::kCurrentUser, kUninstallKey,
                                           L"Installed", 1));
    const auto before = [&] {
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(downloads)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    };
    const std::vector<fs::path> files = before();

    EXPECT_EQ(RunUninstaller(downloads / "uninst.exe", downloads), 255);

    EXPECT_EQ(before(), files);
    EXPECT_TRUE(fs::exists(desktop / "Varnholm.desktop"));
    EXPECT_EQ(platform::RegistryGetDword(platform::RegistryRoot::kCurrentUser, kUninstallKey,
                                         L"Installed"),
              std::optional<std::uint32_t>(1));
}

TEST_F(UninstallerRun, SecondRunInAnEmptiedDirectoryRemovesOnlyItself) {
    Put(install / "screenshot.png");
    EXPECT_EQ(RunUninstaller(install / "uninst.exe", install), 255);
    Put(desktop / "Varnholm.desktop.bak");
    fs::copy_file(KRN_UNINST_EXE, install / "uninst.exe");

    EXPECT_EQ(RunUninstaller(install / "uninst.exe", install), 255);

    std::vector<fs::path> left;
    for (const auto& entry : fs::recursive_directory_iterator(install))
        left.push_back(entry.path());
    std::sort(left.begin(), left.end());
    // The launcher's lock file is no program: the script leaves it, and it
    // keeps the directory one the uninstaller works in.
    EXPECT_EQ(left,
              (std::vector<fs::path>{install / "KRNLaunch.lock", install / "screenshot.png"}));
    EXPECT_TRUE(fs::exists(desktop / "Varnholm.desktop.bak"));
}

TEST_F(UninstallerRun, RemovesTheShortcutAtTheDesktopFolderOfTheRegistry) {
    // A folder name that would run a command if the script quoted it badly.
    const fs::path redirected = tmp.path() / "it's $(touch pwned) `touch pwned2`";
    Put(redirected / "Varnholm.desktop");
    ASSERT_TRUE(platform::RegistrySetString(platform::RegistryRoot::kCurrentUser, kShellFolders,
                                            L"Desktop", redirected.wstring()));

    EXPECT_EQ(RunUninstaller(install / "uninst.exe", install), 255);

    EXPECT_FALSE(fs::exists(redirected / "Varnholm.desktop"));
    EXPECT_TRUE(fs::exists(desktop / "Varnholm.desktop")) << "only the registry's folder counts";
    EXPECT_FALSE(fs::exists(install / "qor"));
    for (const char* marker : {"pwned", "pwned2"}) {
        EXPECT_FALSE(fs::exists(install / marker)) << marker;
        EXPECT_FALSE(fs::exists(tmp.path() / marker)) << marker;
    }
}

TEST_F(UninstallerRun, RemovesTheMenuEntryAndIconFromXdgDataHome) {
    const fs::path elsewhere = tmp.path() / "it's data";
    Put(elsewhere / "applications/com.kestrel52.Varnholm.desktop");
    Put(elsewhere / "icons/hicolor/48x48/apps/com.kestrel52.Varnholm.png");
    Put(elsewhere / "icons/hicolor/48x48/apps/kept.png");

    EXPECT_EQ(RunUninstaller(install / "uninst.exe", install,
                             "XDG_DATA_HOME=" + uninstaller::ShellQuote(elsewhere.string())),
              255);

    EXPECT_FALSE(fs::exists(elsewhere / "applications/com.kestrel52.Varnholm.desktop"));
    EXPECT_FALSE(fs::exists(elsewhere / "icons/hicolor/48x48/apps/com.kestrel52.Varnholm.png"));
    EXPECT_TRUE(fs::exists(elsewhere / "icons/hicolor/48x48/apps/kept.png"));
    EXPECT_TRUE(fs::exists(data / "applications/com.kestrel52.Varnholm.desktop"))
        << "only the data directory of the uninstaller's environment counts";
}

TEST_F(UninstallerRun, WithoutAnyDesktopFolderTheFallbackStillRemovesTheGame) {
    EXPECT_EQ(RunUninstaller(install / "uninst.exe", install, "-u HOME -u XDG_CONFIG_HOME"), 255);

    EXPECT_FALSE(fs::exists(install / "qor"));
    EXPECT_FALSE(fs::exists(install / "uninst.exe"));
    EXPECT_TRUE(fs::exists(desktop / "Varnholm.desktop")) << "no desktop folder was known";
}

}  // namespace

namespace {

TEST(UninstallerDesktopFolder, RegistryValueFirstThenXdgWithinTheValueLimit) {
    testsupport::TempDir config;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    setenv("HOME", "/home/p", 1);
    const auto setValue = [](const std::wstring& value) {
        ASSERT_TRUE(platform::RegistrySetString(platform::RegistryRoot::kCurrentUser, kShellFolders,
                                                L"Desktop", value));
    };
    using uninstaller::ReadDesktopFolder;
    EXPECT_EQ(ReadDesktopFolder(), std::optional<std::wstring>(L"/home/p/Desktop"));
    setValue(L"");
    EXPECT_EQ(ReadDesktopFolder(), std::optional<std::wstring>(L"/home/p/Desktop"));
    const std::wstring longest = L"/" + std::wstring(257, L'd');
    setValue(longest);
    EXPECT_EQ(ReadDesktopFolder(), std::optional<std::wstring>(longest));
    setValue(longest + L"d");
    EXPECT_EQ(ReadDesktopFolder(), std::nullopt) << "longer than the value may be";
    setValue(L"/srv/desk");
    unsetenv("HOME");
    EXPECT_EQ(ReadDesktopFolder(), std::optional<std::wstring>(L"/srv/desk"));
    setValue(L"");
    EXPECT_EQ(ReadDesktopFolder(), std::nullopt) << "no HOME and no value";
}

}  // namespace
