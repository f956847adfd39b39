// Files and paths by wide-character names, names outside the ANSI code page
// included.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <span>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "tests/support/win32/TempDir.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

// Runs the platform file and path calls against a fresh temporary directory per test and checks
// what really reached the disk. Contents go in through Bytes, which turns a string into a byte
// view without copying it, so a temporary string passed to it lives just until the end of that
// full expression. Results are read back by a separate helper or by FileHolds. Failure cases check
// the return value and, for a copy or a removal, also that nothing was created or left behind.
std::span<const unsigned char> Bytes(const std::string& s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

TEST(Files, WriteCopyAndCompareUnderWideNames) {
    TempDir dir(L"files-\u6e38\u620f");
    const std::wstring tree = dir / L"a\\\u00df\\\u5730\u56fe";
    // None of the three nested levels exists yet, so one call has to create them all.
    ASSERT_TRUE(platform::CreateDirectoryTree(tree));
    EXPECT_TRUE(platform::CreateDirectoryTree(tree));  // already there
    EXPECT_TRUE(platform::PathExists(tree));

    const std::wstring file = tree + L"\\7za.dll";
    // The explicit length keeps the bytes after the embedded zero: 4 for the header and 7 for the
    // word make 11. Without it the string would end after "MZ".
    const std::string payload("MZ\0\x90payload", 11);
    ASSERT_TRUE(platform::WriteWholeFile(file, Bytes(payload), true));
    EXPECT_EQ(ReadFile(file), payload);
    EXPECT_TRUE(platform::FileHolds(file, Bytes(payload)));
    // Two near misses: a 10-byte prefix of the 11-byte file, then 11 bytes differing only in the
    // last. Both length and content must match.
    EXPECT_FALSE(platform::FileHolds(file, Bytes(payload.substr(0, 10))));
    EXPECT_FALSE(platform::FileHolds(file, Bytes(payload.substr(0, 10) + "X")));

    // A copy never replaces what is there.
    const std::wstring copy = dir / L"uninst.exe";
    EXPECT_TRUE(platform::CopyFileIfAbsent(file, copy));
    // Different contents make a refused copy distinguishable from one that silently overwrote the
    // target.
    ASSERT_TRUE(platform::WriteWholeFile(copy, Bytes("mine"), false));
    EXPECT_FALSE(platform::CopyFileIfAbsent(file, copy));
    EXPECT_EQ(ReadFile(copy), "mine");
    EXPECT_FALSE(platform::CopyFileIfAbsent(dir / L"absent", dir / L"target"));
    EXPECT_FALSE(platform::PathExists(dir / L"target"));

    // A shorter rewrite truncates.
    ASSERT_TRUE(platform::WriteWholeFile(file, Bytes("MZ"), true));
    // Bytes of the earlier 11-byte payload left after the first two would show up here.
    EXPECT_EQ(ReadFile(file), "MZ");
}

TEST(Files, ReplaceSwapsTheWholeFileAndLeavesNoTemporary) {
    TempDir dir(L"replace");
    const std::wstring file = dir / L"KRNLaunch.lock";
    ASSERT_TRUE(platform::WriteWholeFile(file, Bytes("old contents, longer"), false));
    ASSERT_TRUE(platform::ReplaceWholeFile(file, Bytes("new"), false));
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_FALSE(platform::PathExists(file + L".new"));
    // No earlier file is needed for a replacement, and empty contents still create one; a missing
    // parent folder, as below, makes it fail.
    EXPECT_TRUE(platform::ReplaceWholeFile(dir / L"fresh", Bytes(""), false));
    EXPECT_TRUE(platform::FileHolds(dir / L"fresh", Bytes("")));
    EXPECT_FALSE(platform::ReplaceWholeFile(dir / L"absent\\file", Bytes("x"), false));
}

TEST(Files, FileHoldsRefusesWhatIsNoRegularFile) {
    TempDir dir(L"holds");
    for (const std::wstring& path : {dir.path().wstring(), std::wstring(L"NUL"),
                                     std::wstring(L"CON"), dir / L"absent", std::wstring()}) {
        // Comparing with no bytes is the strictest probe: NUL reads as empty, so a check of
        // contents alone would report a match.
        EXPECT_FALSE(platform::FileHolds(path, Bytes(""))) << std::filesystem::path(path).string();
    }
}

// Narrow paths are UTF-8 whatever the code page: a package named in Chinese
// is sized, read and removed by its narrow name.
TEST(Files, NarrowNamesOutsideTheCodePageAreReadAndRemoved) {
    TempDir dir(L"narrow");
    const std::wstring file = dir / L"\u6e38\u620f.7z";
    ASSERT_TRUE(platform::WriteWholeFile(file, Bytes("7z package"), false));
    const std::string narrow = platform::WideToUtf8(file).value();
    std::error_code error;
    // A path built directly from a narrow string would be decoded in the ANSI code page on
    // Windows, hence the conversion first.
    EXPECT_EQ(std::filesystem::file_size(platform::FileSystemPath(narrow), error), 10u);
    EXPECT_FALSE(error) << error.message();
    std::FILE* in = platform::OpenReadFile(narrow);
    ASSERT_NE(in, nullptr);
    // Zero-filled and larger than the 10 bytes read, so the text is terminated when it becomes a
    // string below.
    char read[16] = {};
    EXPECT_EQ(std::fread(read, 1, sizeof read, in), 10u);
    std::fclose(in);
    EXPECT_EQ(std::string(read), "7z package");
    EXPECT_TRUE(platform::RemoveFile(narrow));
    EXPECT_FALSE(platform::PathExists(file));
    EXPECT_FALSE(platform::RemoveFile(narrow)) << "nothing left to remove";
    EXPECT_FALSE(platform::RemoveFile(platform::WideToUtf8(dir.path().wstring()).value()))
        << "a folder is no file";
    EXPECT_EQ(platform::OpenReadFile(narrow), nullptr);
}

TEST(Files, NothingHappensForEmptyNames) {
    EXPECT_FALSE(platform::PathExists(L""));
    EXPECT_FALSE(platform::CreateDirectoryTree(L""));
    EXPECT_FALSE(platform::ChangeCurrentDirectory(L""));
    EXPECT_FALSE(platform::WriteWholeFile(L"", Bytes("x"), false));
    EXPECT_FALSE(platform::RemoveFile(""));
    EXPECT_EQ(platform::OpenReadFile(""), nullptr);
}

TEST(Paths, ProgramCurrentDirectoryDesktopAndHome) {
    const std::wstring exe = platform::ExecutablePath();
    EXPECT_EQ(std::filesystem::path(exe).filename(), L"platform_tests.exe");
    EXPECT_EQ(platform::ExecutableFileName(), L"platform_tests.exe");
    EXPECT_TRUE(platform::PathExists(exe));

    TempDir dir(L"cwd-\u6e38\u620f");
    ASSERT_TRUE(platform::ChangeCurrentDirectory(dir.path().wstring()));
    EXPECT_EQ(platform::CurrentDirectory(), dir.path().wstring());

    const std::wstring desktop = platform::DesktopDirectory();
    EXPECT_TRUE(platform::PathExists(desktop)) << std::filesystem::path(desktop).string();
    EXPECT_NE(desktop.back(), L'\\');
    EXPECT_FALSE(platform::UserHomeDirectory().empty());
    EXPECT_EQ(platform::DataHomeDirectory(), L"");
}

}  // namespace
