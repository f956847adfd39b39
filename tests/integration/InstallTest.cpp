// The install steps of start-up on a real file system: a private install
// directory (KRN_INSTALL_DIR), home and configuration folders per test.
#include <glib.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/Install.h"
#include "app/KRNLaunch.h"
#include "app/LauncherVersion.h"
#include "app/SingleInstance.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tests/integration/InstallLog.h"
#include "tests/support/LauncherRig.h"
#include "tests/support/TestSupport.h"
#include "util/LauncherMark.h"
#include "util/Resources.h"
#include "util/Settings.h"
#include "util/Text.h"

namespace fs = std::filesystem;

namespace {

// Runs the launcher's install steps against a temporary directory tree and checks what lands on
// disk, in the registry and in the log. The fixture points the environment at private folders,
// RunInstallSteps performs one start-up's worth of steps, and the path helpers say where each
// result belongs. PrepareInstallDirectory has to come first among the steps that write files,
// since it picks and enters the directory the others use. Environment and current directory belong
// to the whole process, so the tests set them again for each case. Later tests cover refused
// directories, links, replacing older copies, and the resource writer by itself.
constexpr wchar_t kEmulationKey[] =
    L"SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION";

// The length comes from the resource itself, so zero bytes in a binary payload are kept. An
// unknown id or type gives an empty string.
std::string Resource(unsigned id, const char* type) {
    const auto bytes = AppResourceModule().FindFile(id, type);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : "";
}

class Install : public ::testing::Test {
protected:
    // The install directory is only named here, not created, so the first run has to make it.
    // "Games dir" and "data home" hold a space, which puts the quoting of paths to the test
    // throughout. XDG_DESKTOP_DIR is cleared so that a value from the caller's session cannot lead
    // the shortcut to the real desktop.
    void SetUp() override {
        saved_cwd_ = fs::current_path();
        install_ = dir_.path() / "Games dir/kestrel52/qor";
        home_ = dir_.path() / "home";
        fs::create_directories(home_ / "Desktop");
        setenv("KRN_INSTALL_DIR", install_.c_str(), 1);
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
        unsetenv("XDG_DESKTOP_DIR");
        saved_path_ = getenv("PATH") != nullptr ? getenv("PATH") : "";
    }
    // Leaves the temporary tree before dir_ is destroyed, because the install steps make it the
    // current directory and the next test's current_path() would fail in a deleted one.
    void TearDown() override {
        fs::current_path(saved_cwd_);
        setenv("PATH", saved_path_.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
    }

    // Whether the temporary folder's file system keeps access lists; a
    // missing setfacl (package acl) fails the test instead.
    bool AccessListsWork() const {
        EXPECT_EQ(testsupport::Run("command -v setfacl >/dev/null"), 0) << "setfacl is missing";
        return testsupport::Run("setfacl -m u:65534:r '" + dir_.path().string() +
                                "' 2>/dev/null && setfacl -b '" + dir_.path().string() + "'") == 0;
    }

    // Takes install_ as the install directory and expects it used (`reason`
    // nullptr) or refused for `reason`, where %P stands for `parent`; a
    // refused directory gets nothing.
    void ExpectUsedOrRefused(const fs::path& parent, const char* reasonTemplate) {
        setenv("KRN_INSTALL_DIR", install_.c_str(), 1);
        fs::current_path(dir_.path());
        PrepareInstallDirectory();
        InstallLauncherCopy();
        std::string reason = reasonTemplate != nullptr ? reasonTemplate : "";
        if (const std::size_t at = reason.find("%P"); at != std::string::npos) {
            reason.replace(at, 2, parent.string());
        }
        EXPECT_EQ(WorkDirectoryRefusals(),
                  reason.empty() ? std::vector<std::string>{}
                                 : std::vector<std::string>{"install dir refused:" +
                                                            install_.string() + " is " + reason});
        EXPECT_EQ(fs::current_path(), reason.empty() ? install_ : fs::canonical(dir_.path()));
        EXPECT_EQ(fs::is_empty(install_), !reason.empty());
    }

    // The start-up order's install steps, as one run performs them.
    void RunInstallSteps() {
        // These two come before PrepareInstallDirectory and so run in whatever directory the test
        // was in. The copy and the payloads come after it, when the install directory has been
        // checked and entered.
        EnableDebugPrivilege();
        SetBrowserEmulation();
        PrepareInstallDirectory();
        InstallLauncherCopy();
        CKRNLaunchApp app;
        // This text comes back as "Source:test" in the log line for a new shortcut.
        app.m_strFrom = "test";
        app.InstallPayloads();
    }

    fs::path Shortcut() const { return home_ / "Desktop/Varnholm.desktop"; }
    fs::path DataHome() const { return dir_.path() / "data home"; }
    fs::path MenuEntry() const {
        return DataHome() / "applications/com.kestrel52.Varnholm.desktop";
    }
    fs::path Icon() const {
        return DataHome() / "icons/hicolor" / IconSize() / "apps/com.kestrel52.Varnholm.png";
    }
    // "<w>x<h>" of icon 160, read from its PNG header.
    static std::string IconSize() {
        // A PNG starts with an 8-byte signature, then the 4-byte length and 4-byte type of its
        // first chunk, so the width is at byte 16 and the height at 20, both with the high byte
        // first. The bytes 0, 0, 1, 0 give 1 << 8 = 256. With the icon resource absent the string
        // is empty and at() throws.
        const std::string png = Resource(160, "ICON");
        const auto word = [&](std::size_t at) {
            return std::to_string((static_cast<unsigned char>(png.at(at)) << 24) |
                                  (static_cast<unsigned char>(png.at(at + 1)) << 16) |
                                  (static_cast<unsigned char>(png.at(at + 2)) << 8) |
                                  static_cast<unsigned char>(png.at(at + 3)));
        };
        return word(16) + "x" + word(20);
    }
    // The copy keeps the file name of the running program, which here is the test binary, so the
    // expected name is worked out and not written as "KRNLaunch".
    fs::path InstalledCopy() const {
        return install_ / fs::path(platform::ExecutablePathBytes()).filename();
    }

    // Every file the install touches, with what would show a rewrite.
    std::map<std::string, std::string> Snapshot() const {
        // Inode, size and modification time together show both kinds of rewrite: a file swapped in
        // by rename has a new inode, and one written in place has a new time even if its bytes are
        // the same. The iterator throws for a missing root, so an install must have run first. The
        // configuration folder is not among the roots.
        std::map<std::string, std::string> files;
        for (const fs::path& root : {install_, home_, DataHome()}) {
            for (const auto& e : fs::recursive_directory_iterator(root)) {
                // Logs may grow with each run and say nothing about a rewritten install. The test
                // is on the whole path, so anything below a folder whose name starts with "logs"
                // is left out as well.
                if (e.path().string().find("/logs") != std::string::npos) continue;
                struct stat st {};
                // lstat describes a link itself, so a file replaced by a link to the same content
                // would show up too.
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
    std::string saved_path_;
};

// A "Key" of the main group of the desktop entry at `file`, "<missing>" if none.
std::string EntryValue(const fs::path& file, const char* key) {
    // "<unreadable>" stays when the file is absent or does not parse, which tells that failure
    // apart from a file that merely lacks the key.
    GKeyFile* kf = g_key_file_new();
    std::string value = "<unreadable>";
    if (g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar* v = g_key_file_get_string(kf, "Desktop Entry", key, nullptr);
        value = v != nullptr ? v : "<missing>";
        g_free(v);
    }
    g_key_file_free(kf);
    return value;
}

TEST_F(Install, FirstRunPutsEverythingInPlace) {
    RunInstallSteps();
    // The current directory is reported with links resolved, so the expected side is made
    // canonical before the two are compared.
    EXPECT_EQ(fs::canonical(install_), fs::current_path());
    EXPECT_EQ(testsupport::ReadFile(platform::ExecutablePathBytes()),
              testsupport::ReadFile(InstalledCopy()));
    EXPECT_EQ(0, access(InstalledCopy().c_str(), X_OK));
    EXPECT_EQ(Resource(141, "DLL"), testsupport::ReadFile(install_ / "qor/7za.dll"));
    EXPECT_EQ(Resource(162, "EXE"), testsupport::ReadFile(install_ / "uninst.exe"));
    EXPECT_EQ(0, access((install_ / "uninst.exe").c_str(), X_OK));
    EXPECT_TRUE(fs::exists(Shortcut()));
    EXPECT_EQ(Resource(160, "ICON"), testsupport::ReadFile(Icon()));
    EXPECT_EQ(IconSize(), "256x256") << "a size the hicolor theme has a folder for";
    for (const fs::path& entry : {Shortcut(), MenuEntry()}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(0, access(entry.c_str(), X_OK));
        EXPECT_EQ("Varnholm", EntryValue(entry, "Name"));
        // The install path contains a space, so the program must stand in quotes or it would be
        // split at "Games dir".
        EXPECT_EQ("\"" + InstalledCopy().string() + "\"", EntryValue(entry, "Exec"));
        EXPECT_EQ(fs::canonical(install_).string(), EntryValue(entry, "Path"));
        EXPECT_EQ("com.kestrel52.Varnholm", EntryValue(entry, "Icon"));
    }
    EXPECT_EQ("Game;", EntryValue(MenuEntry(), "Categories"));
    // The value is stored under the program's file name. An absent value reads as 0, so it fails
    // the comparison instead of throwing.
    EXPECT_EQ(11001u, platform::RegistryGetDword(
                          platform::RegistryRoot::kLocalMachine, kEmulationKey,
                          platform::Utf8ToWide(InstalledCopy().filename().string()).value())
                          .value_or(0));
}

TEST_F(Install, SecondRunRewritesOnlyTheRegistryValue) {
    RunInstallSteps();
    const std::wstring name = platform::Utf8ToWide(InstalledCopy().filename().string()).value();
    // Plants a wrong value, 7, between the runs. If the second run left the registry alone, 7
    // would still be there at the end; finding 11001 proves the write.
    ASSERT_TRUE(
        platform::RegistrySetDword(platform::RegistryRoot::kLocalMachine, kEmulationKey, name, 7));
    const auto before = Snapshot();
    RunInstallSteps();
    EXPECT_EQ(before, Snapshot());
    EXPECT_EQ(11001u,
              platform::RegistryGetDword(platform::RegistryRoot::kLocalMachine, kEmulationKey, name)
                  .value_or(0));
}

// Both planted files are plain text without the launcher mark, so even the copy, which may be
// replaced when it is an older launcher, has to stay. The engine is absent and is still written
// beside them.
TEST_F(Install, ExistingFilesAreNeverReplaced) {
    fs::create_directories(install_ / "qor");
    testsupport::WriteFile(install_ / "uninst.exe", "someone else's");
    testsupport::WriteFile(InstalledCopy(), "older launcher");
    RunInstallSteps();
    EXPECT_EQ("someone else's", testsupport::ReadFile(install_ / "uninst.exe"));
    EXPECT_EQ("older launcher", testsupport::ReadFile(InstalledCopy()));
    EXPECT_EQ(Resource(141, "DLL"), testsupport::ReadFile(install_ / "qor/7za.dll"));
}

// qor/7za.dll serves as the sign of a finished install: while it is there, a missing shortcut
// counts as the player's choice and stays away. Once the engine is gone, the run counts as a new
// install and makes the shortcut again.
TEST_F(Install, ShortcutReturnsOnlyWithTheEngine) {
    RunInstallSteps();
    ASSERT_TRUE(fs::exists(Shortcut()));
    const struct {
        const char* name;
        bool remove_engine;
        bool shortcut_expected;
    } kCases[] = {{"shortcut deleted alone", false, false}, {"engine deleted too", true, true}};
    // The cases build on each other. The first ends without a shortcut but with the engine; the
    // second then removes the engine, and removing the absent shortcut is no error.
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
    // The log starts in the current directory, so the install directory must be entered first for
    // its files to land in qor/logs below it, where they are read back.
    PrepareInstallDirectory();
    installtest::StartLog();
    RunInstallSteps();
    RunInstallSteps();
    // Two runs have to leave one line: the first makes the shortcut, the second finds the engine
    // and makes none. Comparing the whole list also rules out any other LOG_INFO line from the
    // install steps.
    const std::vector<std::string> lines = installtest::StopLogAndReadInfo(install_);
    EXPECT_EQ(std::vector<std::string>{"Source:test,wszPathLink:" + Shortcut().string()}, lines);
}

TEST_F(Install, MenuEntryAndIconReturnOnlyWithTheEngineAndAreNeverReplaced) {
    RunInstallSteps();
    // The edited entry is still there when the engine is removed below, so the last run can
    // restore the icon but must keep the player's text. That sets the two rules apart: the engine
    // decides whether to write, and an existing file wins even then.
    testsupport::WriteFile(MenuEntry(), "[Desktop Entry]\nName=edited by the player\n");
    fs::remove(Icon());
    RunInstallSteps();
    EXPECT_FALSE(fs::exists(Icon())) << "not without the engine missing";
    fs::remove(install_ / "qor/7za.dll");
    RunInstallSteps();
    EXPECT_EQ(Resource(160, "ICON"), testsupport::ReadFile(Icon()));
    EXPECT_EQ("edited by the player", EntryValue(MenuEntry(), "Name"));
}

// The desktop is asked to trust the shortcut through `gio` where there is
// one; its answer, or its absence, never stops the install.
TEST_F(Install, ShortcutIsMarkedTrustedWhereGioIsPresent) {
    // A folder of the test's own stands first on PATH, so a script named `gio` in it is found
    // before an installed one and writes its arguments to the file named by RECORD.
    const fs::path bin = dir_.path() / "bin";
    const fs::path record = dir_.path() / "gio-args";
    const struct {
        const char* name;
        const char* gio;  // script body; nullptr: no gio on PATH
        bool recorded;
    } kCases[] = {
        {"gio sets the attribute", "printf '%s\\n' \"$@\" > \"$RECORD\"", true},
        {"gio refuses", "printf '%s\\n' \"$@\" > \"$RECORD\"; echo nope >&2; exit 1", true},
        {"no gio", nullptr, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(bin);
        fs::remove(record);
        fs::remove(Shortcut());
        // The shortcut is made, and so marked, only when the engine is missing. Without this
        // removal the later cases would never reach `gio`.
        fs::remove(install_ / "qor/7za.dll");
        fs::create_directories(bin);
        if (c.gio != nullptr) {
            testsupport::WriteFile(bin / "gio", std::string("#!/bin/sh\n") + c.gio + "\n");
            fs::permissions(bin / "gio", fs::perms::owner_all);
        }
        setenv("RECORD", record.c_str(), 1);
        setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
        // The system folders have to go as well, or an installed `gio` would be found there and
        // the case would test nothing.
        if (c.gio == nullptr) setenv("PATH", bin.c_str(), 1);
        RunInstallSteps();
        // Put back before the checks, so the narrowed PATH covers the install steps and nothing
        // else.
        setenv("PATH", saved_path_.c_str(), 1);
        EXPECT_TRUE(fs::exists(Shortcut()));
        // The script prints one argument per line, so this text fixes both the arguments and their
        // order. The refusing script records before it exits with 1, so it too must show the full
        // call. The file is read with no waiting, which counts on `gio` having finished when the
        // install steps return.
        EXPECT_EQ(c.recorded ? "set\n" + Shortcut().string() + "\nmetadata::trusted\ntrue\n" : "",
                  fs::exists(record) ? testsupport::ReadFile(record) : "");
    }
}

TEST_F(Install, LongOrPercentInstallDirectoryIsNeverCutNorReadAsAFormat) {
    // 97 characters once cut the template right after a "%"; over 99, the
    // copy went to a cut path beside the install directory.
    for (const std::string& name :
         {std::string("in%sta%nll"), std::string(97, 'p'), std::string(120, 'q')}) {
        // The three names are 10, 97 and 120 characters long, so each gets a parent of its own.
        // Whatever appears there beside the install directory was written to a wrong path.
        const fs::path parent = dir_.path() / ("parent-" + std::to_string(name.size()));
        install_ = parent / name;
        setenv("KRN_INSTALL_DIR", install_.c_str(), 1);
        PrepareInstallDirectory();
        InstallLauncherCopy();
        EXPECT_EQ(testsupport::ReadFile(platform::ExecutablePathBytes()),
                  testsupport::ReadFile(InstalledCopy()))
            << name;
        std::vector<std::string> beside;
        for (const auto& e : fs::directory_iterator(parent)) beside.push_back(e.path().string());
        EXPECT_EQ(beside, std::vector<std::string>{install_.string()}) << "written outside";
    }
}

// A path of exactly `length` characters: `base` and folders of at most 100.
fs::path PathOfLength(fs::path base, std::size_t length) {
    // Each round adds a "/" and a folder name. From 20 to 325 characters: 304 are left, so 100 are
    // added (121), then 100 more (222), then 102 are left and 100 are added (323), and the last
    // folder is one "d" (325). With 101 left the folder takes all of them, since 100 would leave
    // room for a "/" and no name. A base already long enough comes back unchanged.
    while (base.string().size() < length) {
        const std::size_t left = length - base.string().size() - 1;  // after the "/"
        // 100 leaves room for at least one more character; the last takes the rest.
        base /= std::string(left > 101 ? 100 : left, 'd');
    }
    return base;
}

// The shortcut's path goes through a buffer of 1024 characters, its end
// included. A longer path was cut to another file name; now no shortcut is
// made, and the rest of the install goes on.
TEST_F(Install, ShortcutPathTooLongForThePathBufferIsSkippedNeverCut) {
    const std::string name = "/Varnholm.desktop";
    for (const std::size_t length : {std::size_t{1023}, std::size_t{1024}, std::size_t{1100}}) {
        SCOPED_TRACE(length);
        // The shortcut adds "/Desktop" (8 characters) and "/Varnholm.desktop" (17) to the home
        // folder, so for 1023 the home path is 998 long. 1023 characters and the end mark just
        // fill the buffer; 1024 is the first length that does not fit.
        const fs::path home = PathOfLength(dir_.path() / ("home-" + std::to_string(length)),
                                           length - name.size() - std::string("/Desktop").size());
        fs::create_directories(home / "Desktop");
        setenv("HOME", home.c_str(), 1);
        // Every round needs the engine missing, or a shortcut would be skipped for that reason and
        // not for its length.
        fs::remove(install_ / "qor/7za.dll");
        RunInstallSteps();
        std::vector<std::string> onDesktop;
        for (const auto& e : fs::directory_iterator(home / "Desktop")) {
            onDesktop.push_back(e.path().string());
        }
        // Joined as text because `name` starts with "/": the path operator would take it for an
        // absolute path and drop the home folder.
        const fs::path shortcut = home.string() + "/Desktop" + name;
        ASSERT_EQ(shortcut.string().size(), length);
        EXPECT_EQ(onDesktop, length < kPathCapacity ? std::vector<std::string>{shortcut.string()}
                                                    : std::vector<std::string>{});
        EXPECT_EQ(Resource(141, "DLL"), testsupport::ReadFile(install_ / "qor/7za.dll"));
    }
}

TEST_F(Install, DirectoryOthersCanWriteOrOwnIsRefusedAndGetsNothing) {
    // Giving a directory to another user or group needs root; as root, the
    // group "root" (no members) is root's private group.
    struct Case {
        const char* name;
        fs::perms perms;
        uid_t owner;  // -1: ours
        gid_t group;  // -1: ours
        bool refused;
    };
    // To chown, -1 means "leave this one as it is", so a case can change the owner or the group
    // alone.
    const uid_t ours = static_cast<uid_t>(-1);
    const gid_t ourGroup = static_cast<gid_t>(-1);
    const Case cases[] = {
        {"other-writable", fs::perms(0757), ours, ourGroup, true},
        {"writable by a shared group", fs::perms(0775), ours, 65534, true},
        {"another user's", fs::perms(0755), 65534, ourGroup, true},
        {"writable by the own private group", fs::perms(0775), ours, 0, false},
    };
    for (const Case& c : cases) {
        // Without root, the cases that need chown are passed over and the others still run. That
        // leaves the first case, which needs only a mode.
        const bool needsRoot = c.owner != ours || c.group != ourGroup;
        if (needsRoot && geteuid() != 0) continue;
        install_ = dir_.path() / c.name;
        fs::create_directories(install_);
        // Set outright, because the umask takes bits away from the mode a new directory gets.
        fs::permissions(install_, c.perms);
        if (needsRoot) {
            ASSERT_EQ(chown(install_.c_str(), c.owner, c.group), 0);
        }
        setenv("KRN_INSTALL_DIR", install_.c_str(), 1);
        // An accepted case moves into its install directory. Going back to a known place lets a
        // refused one show that it stayed there.
        fs::current_path(dir_.path());
        PrepareInstallDirectory();
        InstallLauncherCopy();
        EXPECT_EQ(InstallDirectoryRefused(), c.refused) << c.name;
        const fs::path expected = c.refused ? dir_.path() : install_;
        EXPECT_EQ(fs::current_path(), fs::canonical(expected)) << c.name;
        // The attempt to copy follows in every case: a refused directory must stay empty, and an
        // accepted one must hold the copy, which shows that the check does not refuse everything.
        EXPECT_EQ(fs::is_empty(install_), c.refused) << c.name;
    }
    // A directory the launcher creates itself stays its own under any umask.
    const mode_t saved = umask(0);
    install_ = dir_.path() / "fresh/qor";
    setenv("KRN_INSTALL_DIR", install_.c_str(), 1);
    PrepareInstallDirectory();
    umask(saved);
    EXPECT_FALSE(InstallDirectoryRefused());
    EXPECT_EQ(fs::current_path(), fs::canonical(install_));
}

TEST_F(Install, WithoutHomeTheUserDatabaseNamesTheHomeNeverTmp) {
    // KRN_INSTALL_DIR names the directory outright, so it has to go too, or the fallback for a
    // missing HOME would not be reached.
    unsetenv("KRN_INSTALL_DIR");
    unsetenv("HOME");
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(settings::InstallDir(), std::string(user->pw_dir) + "/Games/kestrel52/qor");
}

TEST_F(Install, UnusableInstallDirectoryLeavesTheCurrentOne) {
    // A regular file in the place of a parent folder makes creating "file/qor" fail for every
    // user. Missing permissions would not stop root.
    testsupport::WriteFile(dir_.path() / "file", "x");
    setenv("KRN_INSTALL_DIR", (dir_.path() / "file/qor").c_str(), 1);
    fs::current_path(dir_.path());
    PrepareInstallDirectory();
    EXPECT_EQ(fs::canonical(dir_.path()), fs::current_path());
    // The start directory (the downloads folder, as a rule) gets none of the
    // launcher's own files but the engine the game is unpacked with: no copy,
    // no uninstaller.
    EXPECT_TRUE(InstallDirectory().empty());
    // A fresh empty folder, so that everything found in it afterwards came from the two calls
    // below.
    const fs::path downloads = dir_.path() / "downloads";
    fs::create_directories(downloads);
    fs::current_path(downloads);
    InstallLauncherCopy();
    InstallPayloads("test");
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(downloads)) {
        // Folders are skipped, so "qor" itself does not count, while a copy or uninstaller at any
        // depth would show up in the list.
        if (entry.is_regular_file())
            written.push_back(entry.path().lexically_relative(downloads).string());
    }
    EXPECT_EQ(written, std::vector<std::string>{"qor/7za.dll"});
}

// An install directory named through a link is resolved once: the copy, the
// shortcut, the menu entry and the lock name the folder that was checked, so
// pointing the link elsewhere later changes nothing they start or lock.
TEST_F(Install, DirectoryThroughALinkIsUsedByItsRealPathOnly) {
    // `real` is compared below as it stands with resolved paths, which counts on the temporary
    // directory's own path holding no links.
    const fs::path real = dir_.path() / "real games/qor";
    fs::create_directories(real);
    const fs::path link = dir_.path() / "shared/qor";
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(real, link);
    install_ = link;
    setenv("KRN_INSTALL_DIR", link.c_str(), 1);
    RunInstallSteps();

    const fs::path copy = real / InstalledCopy().filename();
    EXPECT_EQ(fs::current_path(), real);
    EXPECT_EQ(InstallDirectory(), real.string());
    EXPECT_EQ(platform::WideToUtf8(InstalledLauncherPath()).value_or(""), copy.string());
    // The lock has to go by the resolved folder too, or two launchers reaching the same folder by
    // different names would take different locks.
    EXPECT_EQ(InstanceLockPath(), (real / "KRNLaunch.lock").string());
    for (const fs::path& entry : {Shortcut(), MenuEntry()}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ("\"" + copy.string() + "\"", EntryValue(entry, "Exec"));
        EXPECT_EQ(real.string(), EntryValue(entry, "Path"));
    }

    // The link now leads somewhere others can write: that is refused, and
    // the entries still start the copy in the folder that was checked.
    const fs::path elsewhere = dir_.path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::permissions(elsewhere, fs::perms::all);
    // Removes the link and not the folder it leads to, so the installed copy is still there for
    // the entries.
    fs::remove(link);
    fs::create_directory_symlink(elsewhere, link);
    fs::current_path(dir_.path());
    // Preparing again replaces the earlier answer: the install directory becomes empty, and with
    // it no path from the first run is kept for writing.
    PrepareInstallDirectory();
    EXPECT_TRUE(InstallDirectoryRefused());
    EXPECT_EQ(InstallDirectory(), "");
    EXPECT_EQ(fs::current_path(), fs::canonical(dir_.path()));
    // The line gives the name as configured and, in parentheses, the folder it leads to, since the
    // mode belongs to that folder and not to the link.
    EXPECT_EQ(WorkDirectoryRefusals(),
              std::vector<std::string>{"install dir refused:" + link.string() + " (" +
                                       elsewhere.string() +
                                       ") is writable by group or others (mode 0777)"});
    EXPECT_EQ("\"" + copy.string() + "\"", EntryValue(MenuEntry(), "Exec"));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Every folder above the install directory counts: one that others can
// write to lets them rename the install directory away and put their own in
// its place. A sticky folder (such as /tmp) is fine when the next folder is
// the user's own.
TEST_F(Install, FoldersAboveTheInstallDirectoryAreCheckedFromTheRootDown) {
    const struct {
        const char* name;
        fs::perms parentPerms;
        const char* reason;  // nullptr: used
    } kCases[] = {
        {"parent others can write", fs::perms(0777),
         "below %P, which is writable by group or "
         "others (mode 0777)"},
        {"parent a shared group can write", fs::perms(0770), nullptr},
        {"sticky parent", fs::perms(01777), nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path parent = dir_.path() / c.name;
        install_ = parent / "own/qor";
        fs::create_directories(install_);
        fs::permissions(parent, c.parentPerms);
        bool sharedGroup = c.parentPerms == fs::perms(0770);
        if (sharedGroup) {
            // Only a group the user does not own alone shares anything.
            if (geteuid() != 0) continue;
            ASSERT_EQ(chown(parent.c_str(), static_cast<uid_t>(-1), 65534), 0);
        }
        ExpectUsedOrRefused(
            parent,
            sharedGroup ? "below %P, which is writable by group or others (mode 0770)" : c.reason);
    }
}

// An access list gives write rights the mode bits do not show:
// "setfacl -m u:nobody:rwx" leaves mode 0775 with the owner's own group. An
// entry that lets another user, a shared group or (in the default list that
// new entries inherit) others write refuses the directory, on it or on a
// folder above it; entries without the write right, or masked, do not.
TEST_F(Install, AccessListsThatLetOthersWriteAreRefused) {
    if (!AccessListsWork()) GTEST_SKIP() << "the file system keeps no access lists";
    const std::string me = std::to_string(geteuid());
    const struct {
        const char* name;
        bool onParent;
        std::string entries;  // for setfacl -m
        const char* reason;   // nullptr: used
    } kCases[] = {
        {"another user", false, "u:65534:rwx", "writable by user 65534 through its access list"},
        {"another user above", true, "u:65534:rwx",
         "below %P, which is writable by user 65534 through its access list"},
        {"a shared group", false, "g:65534:rwx", "writable by group 65534 through its access list"},
        {"another user by default", false, "d:u:65534:rwx",
         "writable by user 65534 through its default access list"},
        {"others by default above", true, "d:o::rwx",
         "below %P, which is writable by others through its default access list"},
        {"another user reading", false, "u:65534:rx", nullptr},
        {"another user masked", false, "u:65534:rwx,m::rx", nullptr},
        {"the user", true, "u:" + me + ":rwx,d:u:" + me + ":rwx", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path parent = dir_.path() / c.name;
        install_ = parent / "qor";
        fs::create_directories(install_);
        const fs::path listed = c.onParent ? parent : install_;
        ASSERT_EQ(testsupport::Run("setfacl -m '" + c.entries + "' '" + listed.string() + "'"), 0);
        ExpectUsedOrRefused(parent, c.reason);
    }
}

// The folders the launcher makes take no access list from the folder above:
// another user's default write right there is not handed down.
TEST_F(Install, FoldersTheLauncherMakesInheritNoAccessList) {
    if (!AccessListsWork()) GTEST_SKIP() << "the file system keeps no access lists";
    const fs::path parent = dir_.path() / "listed";
    fs::create_directories(parent);
    ASSERT_EQ(testsupport::Run("setfacl -m d:u:65534:rwx,d:o::rwx '" + parent.string() + "'"), 0);
    install_ = parent / "kestrel52/qor";
    setenv("KRN_INSTALL_DIR", install_.c_str(), 1);
    fs::current_path(dir_.path());
    PrepareInstallDirectory();
    for (const fs::path& made : {parent / "kestrel52", install_}) {
        SCOPED_TRACE(made);
        const fs::path out = dir_.path() / "getfacl.txt";
        ASSERT_EQ(testsupport::Run("getfacl -cp '" + made.string() + "' >'" + out.string() + "'"),
                  0);
        EXPECT_EQ(testsupport::ReadFile(out), "user::rwx\ngroup::r-x\nother::r-x\n\n");
    }
}

// Another user, played by uid 65534, owns a folder on the way or the link
// that names the install directory: nothing is used or written there.
TEST_F(Install, AnotherUsersFolderOrLinkOnTheWayIsNeverUsed) {
    if (geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
    constexpr uid_t kOther = 65534;
    const fs::path sticky = dir_.path() / "sticky";
    fs::create_directories(sticky);
    fs::permissions(sticky, fs::perms(01777));
    const fs::path theirs = sticky / "theirs";
    // Only "theirs" is handed over; "qor" inside it stays the test's own. The refusal must
    // therefore come from the folder above, not from the last one.
    fs::create_directories(theirs / "qor");
    ASSERT_EQ(chown(theirs.c_str(), kOther, kOther), 0);
    const fs::path theirLink = sticky / "link";
    fs::create_directory_symlink(theirs / "qor", theirLink);
    // lchown changes the link itself, where chown would follow it and change the owner of the
    // folder behind it.
    ASSERT_EQ(lchown(theirLink.c_str(), kOther, kOther), 0);
    const fs::path ownedAbove = dir_.path() / "owned above";
    fs::create_directories(ownedAbove / "mine/qor");
    // This folder is not writable for others, yet its owner can rename what is in it or change its
    // mode, so ownership alone has to be enough to refuse.
    ASSERT_EQ(chown(ownedAbove.c_str(), kOther, kOther), 0);
    const struct {
        const char* name;
        fs::path install;
        fs::path target;  // where the launcher must write nothing
    } kCases[] = {
        {"another user's folder in a sticky folder", theirs / "qor", theirs / "qor"},
        {"another user's link in a sticky folder", theirLink, theirs / "qor"},
        {"another user's folder higher up", ownedAbove / "mine/qor", ownedAbove / "mine/qor"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        setenv("KRN_INSTALL_DIR", c.install.c_str(), 1);
        fs::current_path(dir_.path());
        PrepareInstallDirectory();
        InstallLauncherCopy();
        EXPECT_EQ(InstallDirectory(), "");
        // Losing the install directory is not fatal here: the start directory passes the check, so
        // the launcher still has a place to work.
        EXPECT_TRUE(WorkDirectoryTrusted());
        EXPECT_EQ(fs::current_path(), fs::canonical(dir_.path()));
        EXPECT_TRUE(fs::is_empty(c.target));
    }
}

// Without a usable install directory the launcher would work where it was
// started: that directory gets the same check, and when it fails too the
// launcher has nowhere to work (start-up stops; see StartupShutdownTest).
TEST_F(Install, WithoutAnInstallDirectoryTheStartDirectoryIsCheckedTheSameWay) {
    // A file where a folder is needed, so that "afile/qor" cannot be made. That is a failure and
    // not a refusal, so those cases expect no "install dir refused" line.
    testsupport::WriteFile(dir_.path() / "afile", "x");
    const fs::path refused = dir_.path() / "refused";
    fs::create_directories(refused);
    fs::permissions(refused, fs::perms::all);
    const fs::path shared = dir_.path() / "shared start";
    // "below" has no fault of its own; it is refused for the shared folder above it, which shows
    // that the start directory's parents are checked as well.
    fs::create_directories(shared / "below");
    fs::permissions(shared, fs::perms::all);
    const fs::path own = dir_.path() / "own start";
    fs::create_directories(own);
    const struct {
        const char* name;
        fs::path install;
        fs::path start;
        std::vector<std::string> lines;
    } kCases[] = {
        {"refused, own start",
         refused,
         own,
         {"install dir refused:" + refused.string() +
          " is writable by group or others (mode 0777)"}},
        {"refused, shared start",
         refused,
         shared,
         {"install dir refused:" + refused.string() + " is writable by group or others (mode 0777)",
          "start dir refused:" + shared.string() + " is writable by group or others (mode 0777)"}},
        {"cannot be made, own start", dir_.path() / "afile/qor", own, {}},
        {"cannot be made, start below a shared folder",
         dir_.path() / "afile/qor",
         shared / "below",
         {"start dir refused:" + (shared / "below").string() + " is below " + shared.string() +
          ", which is writable by group or others (mode 0777)"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        setenv("KRN_INSTALL_DIR", c.install.c_str(), 1);
        fs::current_path(c.start);
        PrepareInstallDirectory();
        EXPECT_EQ(WorkDirectoryRefusals(), c.lines);
        // The expected answer follows from the lines: none, or a last line about the install
        // directory, means that the start directory passed. A last line beginning with "start"
        // means that neither can be used.
        EXPECT_EQ(WorkDirectoryTrusted(), c.lines.empty() || c.lines.back().starts_with("install"));
        EXPECT_EQ(fs::current_path(), c.start);
    }
}

std::string VersionText(const LauncherVersion& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}

// An executable image as a launcher of version `version` carries it ("" for
// one from before version blocks).
std::string LauncherImage(const std::string& version) {
    // The tag is the launcher's own version block up to and including its last ":". Taking it from
    // there keeps these images in step when the block's wording changes.
    const std::string_view block = LauncherVersionBlock();
    const std::string tag(block.substr(0, block.rfind(':') + 1));
    // The literal is split after "\x7f" because a hex escape takes in every hex digit that
    // follows, and the "E" of "ELF" is one.
    std::string image = std::string(
                            "\x7f"
                            "ELF code ") +
                        kLauncherMark + '\0';
    // The tag stands here twice, first with nothing behind it and then with the version, as a
    // program may also hold the bare tag as a search text. A reader that stops at the first hit
    // finds no number.
    if (!version.empty()) image += "data " + tag + '\0' + "more " + tag + version + '\0';
    return image + "end";
}

// A launcher started from elsewhere replaces an installed copy of an older
// version (a fixed launcher would otherwise never run from the shortcut),
// and leaves an equal or newer one, a file that is no launcher and a link.
TEST_F(Install, OnlyAnOlderLauncherCopyIsReplaced) {
    const LauncherVersion running = RunningLauncherVersion();
    // The older version is made by taking one from the last number. At 0 an unsigned number would
    // wrap to its largest value and the "older" version would be newer.
    ASSERT_GT(running[3], 0u);
    LauncherVersion older = running;
    --older[3];
    LauncherVersion newer = running;
    ++newer[3];
    const std::string exe = testsupport::ReadFile(platform::ExecutablePathBytes());
    // "0.9" has fewer numbers than the running version, and "99999.0.0.0" is newer by its first
    // number although its last is lower, so the numbers must be compared from the left and not as
    // text or by the last one.
    const struct {
        const char* name;
        std::string content;
        bool link;
        bool replaced;
    } kCases[] = {
        {"no launcher", "someone else's", false, false},
        {"a launcher from before version blocks", LauncherImage(""), false, true},
        {"an older launcher", LauncherImage(VersionText(older)), false, true},
        {"a much older launcher", LauncherImage("0.9"), false, true},
        {"the same version", LauncherImage(VersionText(running)), false, false},
        {"a newer launcher", LauncherImage(VersionText(newer)), false, false},
        {"a far newer launcher", LauncherImage("99999.0.0.0"), false, false},
        {"a link to an older launcher", LauncherImage(VersionText(older)), true, false},
    };
    fs::create_directories(install_);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Clears the copy or link of the case before. Removing a link leaves its target, and the
        // write below then goes to a real file and not through an old link.
        fs::remove(InstalledCopy());
        const fs::path target = dir_.path() / "old launcher";
        testsupport::WriteFile(c.link ? target : InstalledCopy(), c.content);
        if (c.link) fs::create_symlink(target, InstalledCopy());
        PrepareInstallDirectory();
        InstallLauncherCopy();
        EXPECT_EQ(fs::is_symlink(InstalledCopy()), c.link);
        // Compared as a yes or no, so a failure does not print two whole executables.
        EXPECT_EQ(testsupport::ReadFile(InstalledCopy()) == exe, c.replaced);
        if (c.replaced) {
            EXPECT_EQ(0, access(InstalledCopy().c_str(), X_OK));
        }
        if (c.link) {
            // The file behind the link must keep its bytes: writing through the link would change
            // a file outside the install directory.
            EXPECT_EQ(testsupport::ReadFile(target), c.content);
        }
        // A replacement that goes through a second file must clean it up, and a copy left alone
        // must not leave one either, so one name is expected in every case.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(install_)) {
            names.push_back(e.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{InstalledCopy().filename().string()})
            << "a new file was left beside the copy";
    }
}

TEST(LauncherVersion, ReadFromTheImageTheLauncherCarries) {
    // Reads the built launcher from disk, so this checks that mark and version block are really in
    // the program and agree with the version linked into the test.
    const std::string launcher = testsupport::ReadFile(testsupport::LauncherPath());
    EXPECT_EQ(LauncherVersionIn(launcher), RunningLauncherVersion());
    EXPECT_EQ(VersionText(RunningLauncherVersion()) + "",
              std::string(LauncherVersionBlock().substr(LauncherVersionBlock().rfind(':') + 1)));
    // No mark gives no value at all, even with a version text present: the file is no launcher and
    // is left alone. A mark without a usable version gives all zeros, which is older than any real
    // version, so such a copy gets replaced. "1.x" and five numbers count as unusable as a whole,
    // while "2.5" is filled up with zeros.
    const struct {
        const char* name;
        std::string image;
        std::optional<LauncherVersion> version;
    } kCases[] = {
        {"no mark", "KRNLaunch:launcher-version:1.0.0.1", std::nullopt},
        {"mark, no block", LauncherImage(""), LauncherVersion{}},
        {"two numbers", LauncherImage("2.5"), LauncherVersion{2, 5, 0, 0}},
        {"not a version", LauncherImage("1.x"), LauncherVersion{}},
        {"five numbers", LauncherImage("1.2.3.4.5"), LauncherVersion{}},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(LauncherVersionIn(c.image), c.version) << c.name;
    }
}

TEST(WriteResourceToFile, WholeResourceOrFalse) {
    // The zero in the middle shows that the size decides how much is written; text handling would
    // stop after three bytes.
    static const unsigned char kBytes[] = {'p', 'a', 'y', 0, 'd'};
    // The second entry exists but has size 0, so it tests an empty resource apart from an unknown
    // id.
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
    // 100 bytes against a resource of 5: without truncation 95 old bytes would stay behind the new
    // ones, and the comparison of the whole file would fail.
    testsupport::WriteFile(dir.path() / "long.dll", std::string(100, 'z'));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = platform::Utf8ToWide(c.path.string()).value();
        EXPECT_EQ(c.ok, WriteResourceToFile(path, c.id, module, c.type));
        if (c.ok) {
            EXPECT_EQ(whole, testsupport::ReadFile(c.path));
        } else {
            // A failed write must not leave an empty or partial file, since the install steps take
            // a file that exists as already in place.
            EXPECT_FALSE(fs::exists(c.path));
        }
    }
}

}  // namespace
