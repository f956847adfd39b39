// The desktop entry the launcher writes, read back with GLib's own parsers of
// desktop entries and command lines, for awkward paths.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Shortcut.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Writes desktop entries with platform::CreateShortcut and CreateMenuEntry into a temporary folder
// and checks them from the reader's side. The first test loads the file with GKeyFile, undoes the
// "%%" escape with Unfield and splits the command with g_shell_parse_argv. The second has `gio
// launch` start a small script that records the path it was started under. Paths reach the
// platform calls through Wide, whose value() throws when the text cannot be converted.
std::wstring Wide(const std::string& s) { return platform::Utf8ToWide(s).value(); }

// Turns each "%%" of an Exec value back into "%". The search goes on behind the "%" that was kept,
// so pairs are not joined: "%%%%" becomes "%%", not "%".
std::string Unfield(std::string exec) {
    for (std::size_t at = exec.find("%%"); at != std::string::npos; at = exec.find("%%", at + 1)) {
        exec.erase(at, 1);
    }
    return exec;
}

TEST(InstallShortcut, DesktopEntryRoundTrips) {
    testsupport::TempDir dir;
    // The second folder starts with a space and the third holds a tab and a newline. A key file
    // drops or breaks on these unless they are written as escapes, so an exact match of Path shows
    // that they were.
    const struct {
        const char* target;
        const char* work;
    } kCases[] = {
        {"/home/u/Games/kestrel52/qor/KRNLaunch", "/home/u/Games/kestrel52/qor"},
        {"/home/my user/游戏 目录/KRN Launch", " leading space/dir"},
        {"/odd/\"quote\" $HOME `cmd` back\\slash 100%/KRNLaunch", "/tab\there/new\nline"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.target);
        const fs::path link = dir.path() / "Varnholm.desktop";
        fs::remove(link);
        ASSERT_TRUE(platform::CreateShortcut(Wide(link.string()), Wide(c.target), Wide(c.work)));
        EXPECT_EQ(0, access(link.c_str(), X_OK));

        GKeyFile* kf = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_file(kf, link.c_str(), G_KEY_FILE_NONE, nullptr));
        // g_key_file_get_string undoes the key file's own escapes and returns null for an absent
        // key. The placeholder keeps null out of std::string and makes a missing key readable in
        // the failure text.
        auto get = [&](const char* key) {
            gchar* v = g_key_file_get_string(kf, "Desktop Entry", key, nullptr);
            std::string s = v != nullptr ? v : "<missing>";
            g_free(v);
            return s;
        };
        EXPECT_EQ("Application", get("Type"));
        EXPECT_EQ("Varnholm", get("Name"));
        EXPECT_EQ(c.work, get("Path"));
        gchar** argv = nullptr;
        gint argc = 0;
        // Three layers come off from the outside in: the key file's escapes in get, the "%%" in
        // Unfield, then the shell quoting here. Another order would take one layer's characters
        // for another's.
        ASSERT_TRUE(g_shell_parse_argv(Unfield(get("Exec")).c_str(), &argc, &argv, nullptr));
        // A path with "%" is started through sh, as its $0.
        const std::vector<std::string> expected =
            std::string(c.target).find('%') == std::string::npos
                ? std::vector<std::string>{c.target}
                : std::vector<std::string>{"sh", "-c", "exec \"$0\"", c.target};
        EXPECT_EQ(expected, std::vector<std::string>(argv, argv + argc));
        g_strfreev(argv);
        g_key_file_free(kf);
    }
}

// GLib's own launcher starts the entry, and the shortcut and the menu entry
// start the program in any folder the launcher may be installed in. A "%"
// made GIO refuse the entry: it looks for the program named first before it
// reads "%%" as "%".
TEST(InstallShortcut, GioLaunchStartsTheProgramInAwkwardFolders) {
    if (testsupport::Run("command -v gio >/dev/null") != 0) {
        GTEST_SKIP() << "gio is not installed (Debian package libglib2.0-bin)";
    }
    testsupport::TempDir dir;
    const char* const kFolders[] = {
        "plain",
        "50%",
        "%s%n%%d",
        "a=b%",
        "two words",
        "\"quoted\" 'single'",
        "$HOME `id` back\\slash",
        "游戏 目录",
        "100% \"all\" $x `y` \\ é",
    };
    for (const char* folder : kFolders) {
        for (const bool menu : {false, true}) {
            SCOPED_TRACE(std::string(folder) + (menu ? " (menu entry)" : " (shortcut)"));
            const fs::path program = dir.path() / folder / "KRNLaunch";
            fs::create_directories(program.parent_path());
            const fs::path record = program.parent_path() / "started";
            // Both passes share the folder, so a record left by the shortcut would let the menu
            // entry pass without starting anything.
            fs::remove(record);
            // Records the name it was started under beside itself.
            testsupport::WriteFile(program, "#!/bin/sh\nprintf %s \"$0\" > \"${0%/*}/started\"\n");
            fs::permissions(program, fs::perms::owner_all);
            const fs::path entry = dir.path() / "com.kestrel52.Varnholm.desktop";
            fs::remove(entry);
            const std::wstring work = Wide(program.parent_path().string());
            ASSERT_TRUE(menu ? platform::CreateMenuEntry(Wide(entry.string()), L"Varnholm",
                                                         Wide(program.string()), work, L"")
                             : platform::CreateShortcut(Wide(entry.string()),
                                                        Wide(program.string()), work));
            ASSERT_EQ(0, testsupport::Run("gio launch " + testsupport::ShellQuote(entry.string()) +
                                          " 2>&1"));
            // `gio launch` may return before the script has run, hence the polling. The full text
            // is compared because the shell creates the file before printf fills it, so mere
            // existence would be too early a sign.
            EXPECT_TRUE(testsupport::WaitUntil(
                [&] { return testsupport::ReadFile(record) == program.string(); },
                std::chrono::seconds(10)))
                << "started as: " << testsupport::ReadFile(record);
        }
    }
}

}  // namespace
