// Shell links written by the seam, read back through the shell's own
// IShellLinkW, and started.
#include <gtest/gtest.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windows.h>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Shortcut.h"
#include "tests/support/win32/TempDir.h"

namespace {

using testsupport::BuiltFile;
using testsupport::TempDir;

// The target is kept twice, as the link's path and as its item list, because the two are stored
// separately in a link and can differ.
struct Link {
    std::wstring path;
    std::wstring working_directory;
    std::wstring description;
    std::wstring item;  // the path of the link's item identifier list
};

// What the shell reads from the link file at `file`.
std::optional<Link> ReadLink(const std::wstring& file) {
    // Returning here skips CoUninitialize, which is right: only a successful CoInitializeEx has to
    // be balanced. S_FALSE, for a thread already initialized, counts as success and is balanced
    // too.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return std::nullopt;
    std::optional<Link> result;
    IShellLinkW* link = nullptr;
    IPersistFile* persist = nullptr;
    // Each step uses the pointer obtained by the one before, so the chain must stop at the first
    // failure. Pointers not reached stay null, and the releases below check for that.
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
        SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
        wchar_t path[MAX_PATH] = {};
        wchar_t dir[MAX_PATH] = {};
        wchar_t description[INFOTIPSIZE] = {};
        // All three texts must be readable or the result stays empty, so a caller never sees a
        // half-filled Link.
        if (SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, 0)) &&
            SUCCEEDED(link->GetWorkingDirectory(dir, MAX_PATH)) &&
            SUCCEEDED(link->GetDescription(description, INFOTIPSIZE))) {
            result = Link{path, dir, description, L""};
        }
        // Starts as null because GetIDList may be skipped or fail, and CoTaskMemFree accepts null.
        // In that case the item text stays empty and a comparison with the target fails.
        PIDLIST_ABSOLUTE item = nullptr;
        wchar_t item_path[MAX_PATH] = {};
        if (result && SUCCEEDED(link->GetIDList(&item)) && SHGetPathFromIDListW(item, item_path)) {
            result->item = item_path;
        }
        CoTaskMemFree(item);
    }
    // Both interfaces are released before CoUninitialize, since they must not be used once COM is
    // shut down on this thread.
    if (persist != nullptr) persist->Release();
    if (link != nullptr) link->Release();
    CoUninitialize();
    return result;
}

TEST(CreateShortcut, ShellResolvesTargetAndWorkingDirectory) {
    struct Case {
        std::wstring folder;
        bool ascii;
    };
    // The installed launcher's own path is plain ASCII; a desktop or an
    // install folder may not be.
    for (const Case& c : {Case{L"qor", true}, Case{L"qor \u6e38\u620f", false}}) {
        // Created inside the loop so that each case has its own directory, which is removed before
        // the next begins.
        TempDir dir(L"link");
        ASSERT_TRUE(platform::CreateDirectoryTree(dir / c.folder));
        const std::wstring target = dir / (c.folder + L"\\KRNLaunch.exe");
        ASSERT_TRUE(CopyFileW(BuiltFile(L"show_args.exe").c_str(), target.c_str(), TRUE));
        const std::wstring file = dir / L"Varnholm.lnk";
        ASSERT_TRUE(platform::CreateShortcut(file, target, dir / c.folder, L"krnlaunch"));
        const std::optional<Link> link = ReadLink(file);
        ASSERT_TRUE(link);
        EXPECT_EQ(link->item, target);
        EXPECT_EQ(link->working_directory, dir / c.folder);
        // The last argument given to CreateShortcut above, "krnlaunch", must not turn up as the
        // description. CreateMenuEntry, tested below, is the call that sets one.
        EXPECT_EQ(link->description, L"");
        // Wine 8 keeps only the ANSI form of a link's local path, so there
        // GetPath loses what the ANSI code page lacks; the item list, which
        // the shell starts, keeps the whole name.
        if (c.ascii) {
            EXPECT_EQ(link->path, target);
        }
    }
}

TEST(CreateShortcut, StartsItsTargetInItsWorkingDirectory) {
    TempDir dir(L"start");
    const std::wstring work = dir / L"work";
    ASSERT_TRUE(platform::CreateDirectoryTree(work));
    const std::wstring file = dir / L"Varnholm.lnk";
    ASSERT_TRUE(platform::CreateShortcut(file, BuiltFile(L"show_args.exe"), work));
    // ShellExecuteW returns a number dressed as an HINSTANCE: above 32 means success, anything
    // lower is an error code. Hence the cast and the comparison.
    const auto started = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    ASSERT_GT(started, 32) << "ShellExecuteW: " << started;
    // The helper writes seen.txt into its current directory, so finding it under "work" already
    // shows that the link's working directory was applied; this process never changes to it.
    ASSERT_TRUE(testsupport::WaitForFile(dir.path() / L"work" / L"seen.txt"));
    EXPECT_NE(testsupport::ReadFile(dir.path() / L"work" / L"seen.txt")
                  .find("cwd:" + std::filesystem::path(work).string() + "\n"),
              std::string::npos);
}

TEST(CreateMenuEntry, IsALinkNamedByItsDescription) {
    TempDir dir(L"menu");
    const std::wstring file = dir / L"Varnholm.lnk";
    // The name goes in separately from the file, and the check below expects it as the link's
    // description.
    ASSERT_TRUE(platform::CreateMenuEntry(file, L"Varnholm", BuiltFile(L"show_args.exe"),
                                          dir.path().wstring(), L""));
    const std::optional<Link> link = ReadLink(file);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->description, L"Varnholm");
    // Gives false even for a link that was just written successfully, so callers must not take
    // false here as a failed creation.
    EXPECT_FALSE(platform::TrustShortcut(file));
}

TEST(CreateShortcut, UnwritablePlaceGivesFalse) {
    TempDir dir(L"nolink");
    // The parent folder "absent" does not exist, and CreateShortcut is expected to fail rather
    // than create it. The second call covers an empty file name.
    EXPECT_FALSE(platform::CreateShortcut(dir / L"absent\\Varnholm.lnk",
                                          BuiltFile(L"show_args.exe"), dir.path().wstring()));
    EXPECT_FALSE(platform::CreateShortcut(L"", BuiltFile(L"show_args.exe"), dir.path().wstring()));
}

}  // namespace
