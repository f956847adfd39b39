// The desktop entry the launcher writes, read back with GLib's own parsers of
// desktop entries and command lines, for awkward paths.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/CodePage.h"
#include "platform/Shortcut.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::wstring Wide(const std::string& s) { return platform::Utf8ToWide(s).value(); }

std::string Unfield(std::string exec) {
    for (std::size_t at = exec.find("%%"); at != std::string::npos; at = exec.find("%%", at + 1)) {
        exec.erase(at, 1);
    }
    return exec;
}

TEST(InstallShortcut, DesktopEntryRoundTrips) {
    testsupport::TempDir dir;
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
        ASSERT_TRUE(g_shell_parse_argv(Unfield(get("Exec")).c_str(), &argc, &argv, nullptr));
        ASSERT_EQ(1, argc);
        EXPECT_STREQ(c.target, argv[0]);
        g_strfreev(argv);
        g_key_file_free(kf);
    }
}

}  // namespace
