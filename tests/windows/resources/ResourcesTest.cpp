// The launcher's resources as the Windows build carries them, read back from
// this executable's own resource section (it links res/KRNLaunch.rc) through
// the launcher's lookup: the files byte for byte as built, the string table as
// generated from the one list both builds use, the manifest, the version and
// the icon. KRN_TEST_SOURCE names the checkout (scripts/test-windows).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ProgramResources.h"
#include "tests/support/win32/TempDir.h"
#include "util/Resources.h"

namespace fs = std::filesystem;

namespace {

using testsupport::BuiltFile;
using testsupport::ReadFile;

struct ExpectedText {
    unsigned id;
    const wchar_t* text;
};

// Generated from res/Strings.cmake with the build's settings.
const ExpectedText kExpectedTexts[] = {
#include "ExpectedStrings.inc"
};

std::string Text(std::span<const unsigned char> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

fs::path Source() {
    const wchar_t* value = _wgetenv(L"KRN_TEST_SOURCE");
    return value != nullptr ? fs::path(value) : fs::path();
}

TEST(Resources, FilesReadBackAsBuilt) {
    const fs::path source = Source();
    if (source.empty()) GTEST_SKIP() << "KRN_TEST_SOURCE is not set";
    struct File {
        unsigned id;
        const char* type;
        fs::path path;
    };
    const File files[] = {
        {131, "PNG", source / L"res\\png\\131.png"},
        {137, "PNG", source / L"res\\png\\137.png"},
        {155, "PNG", source / L"res\\png\\155.png"},
        {160, "ICON", source / L"res\\png\\160.png"},
        {141, "DLL", BuiltFile(L"engine\\7za.dll")},
        // This test's stand-in for the uninstaller target.
        {162, "EXE", BuiltFile(L"show_args.exe")},
    };
    for (const File& f : files) {
        SCOPED_TRACE(f.id);
        const std::string expected = ReadFile(f.path);
        ASSERT_FALSE(expected.empty()) << f.path;
        const auto bytes = AppResourceModule().FindFile(f.id, f.type);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_TRUE(Text(*bytes) == expected) << bytes->size() << " bytes, not " << expected.size();
    }
    // The type is part of the key.
    EXPECT_FALSE(AppResourceModule().FindFile(141, "PNG").has_value());
    EXPECT_FALSE(AppResourceModule().FindFile(131, "ICON").has_value());
    EXPECT_FALSE(AppResourceModule().FindFile(999, "PNG").has_value());
}

TEST(Resources, StringTableHoldsTheGeneratedTexts) {
    for (const ExpectedText& t : kExpectedTexts) {
        SCOPED_TRACE(t.id);
        EXPECT_EQ(platform::ProgramString(t.id), std::optional<std::wstring>(t.text));
        EXPECT_EQ(AppResourceModule().FindString(t.id), std::optional<std::wstring>(t.text));
    }
    EXPECT_EQ(std::size(kExpectedTexts), 5u);
    EXPECT_FALSE(AppResourceModule().FindString(151).has_value());
}

// The same run-time setting as on Linux replaces the address texts; the
// section keeps the built one.
TEST(Resources, SettingReplacesItsTextAtRunTime) {
    const std::optional<std::wstring> built = platform::ProgramString(148);
    ASSERT_TRUE(built.has_value());
    ASSERT_EQ(_putenv_s("KRN_PAGE_URL", "http://127.0.0.1:9/url/rozeriz.php?gn=qor"), 0);
    EXPECT_EQ(AppResourceModule().FindString(148),
              std::optional<std::wstring>(L"http://127.0.0.1:9/url/rozeriz.php?gn=qor"));
    EXPECT_EQ(platform::ProgramString(148), built);
    ASSERT_EQ(_putenv_s("KRN_PAGE_URL", ""), 0);
    EXPECT_EQ(AppResourceModule().FindString(148), built);
}

TEST(Resources, ManifestAsksForAdministratorAndCommonControls6) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(found, nullptr);
    const void* data = LockResource(LoadResource(nullptr, found));
    ASSERT_NE(data, nullptr);
    const std::string manifest(static_cast<const char*>(data), SizeofResource(nullptr, found));
    EXPECT_NE(manifest.find(R"(<requestedExecutionLevel level="requireAdministrator")"),
              std::string::npos);
    EXPECT_NE(manifest.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"),
              std::string::npos);
    const fs::path source = Source();
    if (!source.empty()) {
        EXPECT_EQ(manifest, ReadFile(source / L"res\\KRNLaunch.manifest"));
    }
}

TEST(Resources, FileAndProductVersionAreOneZeroZeroOne) {
    wchar_t exe[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
    const DWORD size = GetFileVersionInfoSizeW(exe, nullptr);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(exe, 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    wchar_t* text = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\ProductVersion",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ(text, L"1.0.0.1");
}

// The system itself reads icon 160 (the PNG inside the group) as this
// program's icon, at the size it asks for.
TEST(Resources, IconLoadsAsTheProgramsIcon) {
    HICON icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(160), IMAGE_ICON, 48, 48, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 48);
    EXPECT_EQ(bitmap.bmHeight, 48);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
}

}  // namespace
