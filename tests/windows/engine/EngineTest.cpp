// The archive engine as 7za.dll under Windows, loaded from ./qor/7za.dll by
// the launcher's own archive layer: 7z packages made by 7zz with each method
// give the files they were made of, and hostile names are refused before
// anything is written. The packages are made by scripts/test-windows; their
// folders come in KRN_TEST_PACKAGES, KRN_TEST_FILES and KRN_TEST_HOSTILE.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/Archive.h"
#include "app/Install.h"
#include "platform/CodePage.h"
#include "tests/support/win32/TempDir.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

fs::path FixtureDir(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value != nullptr ? fs::path(value) : fs::path();
}

// Every file and folder below `top`: its relative name, and its bytes (or
// only their count) or "<folder>".
std::map<std::wstring, std::string> Tree(const fs::path& top, bool contents = true) {
    std::map<std::wstring, std::string> tree;
    if (!fs::exists(top)) return tree;
    for (const auto& item : fs::recursive_directory_iterator(top)) {
        const std::wstring name = fs::relative(item.path(), top).generic_wstring();
        if (item.is_directory()) {
            tree[name] = "<folder>";
        } else {
            tree[name] = contents ? ReadFile(item.path()) : std::to_string(item.file_size());
        }
    }
    return tree;
}

// A path as the launcher hands it to the engine: UTF-8, whatever the thread's
// code page.
std::string Narrow(const std::wstring& text) {
    return platform::WideToUtf8(text).value_or(std::string());
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        packages_ = FixtureDir(L"KRN_TEST_PACKAGES");
        files_ = FixtureDir(L"KRN_TEST_FILES");
        hostile_ = FixtureDir(L"KRN_TEST_HOSTILE");
        if (packages_.empty() || files_.empty() || hostile_.empty()) {
            GTEST_SKIP() << "KRN_TEST_PACKAGES, KRN_TEST_FILES and KRN_TEST_HOSTILE are not set";
        }
        // The launcher's layout: the engine at ./qor/7za.dll of the current
        // directory.
        fs::create_directories(dir_.path() / L"qor");
        fs::copy_file(testsupport::BuiltFile(L"engine\\7za.dll"), dir_.path() / L"qor\\7za.dll");
        ASSERT_TRUE(SetCurrentDirectoryW(dir_.path().c_str()));
    }

    // Extracts `archive` into `target` (narrow, relative to the test
    // folder); "" or the error's text.
    std::string Extract(const fs::path& archive, const std::string& target,
                        const std::vector<std::string>& protect = {},
                        const std::string& holdBack = "") {
        return ExtractNamed(Narrow(archive.wstring()), target, protect, holdBack);
    }
    std::string ExtractNamed(const std::string& archive, const std::string& target,
                             const std::vector<std::string>& protect = {},
                             const std::string& holdBack = "") {
        try {
            ArchiveEngineLibrary engine(kEnginePathWide);
            SevenZipExtractor extractor(engine);
            for (const std::string& p : protect) extractor.Protect(p);
            if (!holdBack.empty()) extractor.HoldBack(holdBack);
            extractor.Extract(archive, target);
            return "";
        } catch (const ArchiveError& e) {
            return e.what();
        }
    }

    fs::path packages_, files_, hostile_;
    TempDir dir_{L"engine"};
};

TEST_F(Engine, EveryMethodGivesTheFilesThePackageWasMadeOf) {
    const auto expected = Tree(files_);
    ASSERT_FALSE(expected.empty());
    int count = 0;
    for (const auto& package : fs::directory_iterator(packages_)) {
        SCOPED_TRACE(package.path().filename().string());
        const fs::path target = dir_.path() / L"game";
        fs::remove_all(target);
        // readme.txt is held back: it appears only through the final rename.
        EXPECT_EQ(Extract(package.path(), "./game", {}, "readme.txt"), "");
        EXPECT_EQ(Tree(target), expected);
        ++count;
    }
    EXPECT_GE(count, 6);
}

// The launcher's own call: the package it downloaded to ./qor/ and a game
// directory, both relative to the install directory with '/'.
TEST_F(Engine, RelativeNamesAsTheLauncherGivesThem) {
    fs::copy_file(packages_ / L"proof-bcj2.7z", dir_.path() / L"qor\\qor.7z");
    EXPECT_EQ(ExtractNamed("./qor/qor.7z", "./game/qor"), "");
    EXPECT_EQ(Tree(dir_.path() / L"game\\qor"), Tree(files_));
}

// The caller's narrow text is UTF-8, so no name is limited to the thread's
// code page: letters of 1252 and of 936 in one name, under either. The names
// inside the package are not limited by it either.
TEST_F(Engine, TargetNamedInUtf8WhateverTheCodePage) {
    const std::wstring leaf = L"spiel-gr\u00f6\u00dfe-\u542f\u52a8\u5668";
    const std::string narrow = Narrow(leaf);
    ASSERT_FALSE(narrow.empty());
    EXPECT_EQ(Extract(packages_ / L"proof-lzma2.7z", narrow), "");
    EXPECT_EQ(Tree(dir_.path() / leaf), Tree(files_));
}

struct Refusal {
    const wchar_t* archive;  // made by scripts/test-windows from the entry name given
    const char* target;
    const char* holdBack;
    const char* expected;
};

// On Windows '\' separates steps too, a drive letter or a leading separator
// makes a name absolute, ':' names a stream, and names do not depend on
// letter case.
TEST_F(Engine, HostileNamesAreRefusedBeforeAnythingIsWritten) {
    const Refusal cases[] = {
        {L"dotdot.7z", "game", "", "Refused entry with '..' in its name: ../escaped.txt"},
        {L"dotdot-backslash.7z", "game", "", "Refused entry with '..' in its name"},
        {L"inner-dotdot-backslash.7z", "game", "", "Refused entry with '..' in its name"},
        {L"absolute.7z", "game", "", "Refused entry with an absolute name: /escaped.txt"},
        {L"absolute-backslash.7z", "game", "", "Refused entry with an absolute name"},
        {L"drive.7z", "game", "", "Refused entry with an absolute name: C:\\escaped.txt"},
        {L"drive-relative.7z", "game", "", "Refused entry with an absolute name: C:escaped.txt"},
        {L"stream.7z", "game", "", "Refused entry with ':' in its name: first.txt:hidden"},
        {L"link.7z", "game", "", "Refused symbolic link"},
        {L"engine.7z", ".", "", "Refused entry that would replace the launcher's own"},
        {L"engine-case.7z", ".", "", "Refused entry that would replace the launcher's own"},
        {L"engine-backslash.7z", ".", "", "Refused entry that would replace the launcher's own"},
        {L"reserved-case.7z", "game", "qor.exe", "Refused entry with a reserved name"},
        // Names the system reads otherwise: a device in any step, whatever
        // follows it, and steps without their trailing dots and spaces.
        {L"device.7z", "game", "", "Refused entry with a reserved device name in its name: CON"},
        {L"device-ext.7z", "game", "", "Refused entry with a reserved device name in its name"},
        {L"device-step.7z", "game", "",
         "Refused entry with a reserved device name in its name: maps/Lpt1/escaped.txt"},
        {L"device-spaces.7z", "game", "", "Refused entry with a reserved device name in its name"},
        {L"device-console.7z", "game", "", "Refused entry with a reserved device name in its name"},
        {L"device-superscript.7z", "game", "",
         "Refused entry with a reserved device name in its name"},
        {L"dots-only.7z", "game", "", "Refused entry with a step of only dots and spaces"},
        {L"engine-dot.7z", ".", "", "Refused entry that would replace the launcher's own"},
        {L"engine-space.7z", ".", "", "Refused entry that would replace the launcher's own"},
        {L"engine-steps.7z", ".", "", "Refused entry that would replace the launcher's own"},
        {L"held-below-dot.7z", "game", "qor.exe", "Refused entry below the file qor.exe"},
    };
    const std::string engine = ReadFile(dir_.path() / L"qor\\7za.dll");
    for (const Refusal& c : cases) {
        SCOPED_TRACE(fs::path(c.archive).string());
        const auto before = Tree(dir_.path(), false);
        const std::string error =
            Extract(hostile_ / c.archive, c.target, {"./qor/7za.dll"}, c.holdBack);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(Tree(dir_.path(), false), before);
        EXPECT_FALSE(fs::exists(dir_.path().parent_path() / L"escaped.txt"));
        EXPECT_FALSE(fs::exists(L"C:\\escaped.txt"));
        EXPECT_FALSE(fs::exists(L"\\escaped.txt"));
    }
    EXPECT_EQ(ReadFile(dir_.path() / L"qor\\7za.dll"), engine);
}

// A name the system reads as the held-back file's is that file: written last,
// under the name the system gives it.
TEST_F(Engine, ANameWithTrailingDotsAndSpacesIsTheFileTheSystemMakesOfIt) {
    EXPECT_EQ(Extract(hostile_ / L"held-dot.7z", "game", {}, "qor.exe"), "");
    EXPECT_EQ(Tree(dir_.path() / L"game"),
              (std::map<std::wstring, std::string>{{L"first.txt", "first\n"},
                                                   {L"qor.exe", "escaped\n"}}));
}

// An entry named by the short name of an existing file is that file: neither
// the launcher's own files nor the held-back file may be reached so.
TEST_F(Engine, ShortNamesOfExistingFilesAreTheFilesThemselves) {
    const fs::path lock = dir_.path() / L"KRNLaunch.lock";
    const fs::path game = dir_.path() / L"game" / L"Varnholm Game.exe";
    fs::create_directories(game.parent_path());
    for (const fs::path& file : {lock, game}) {
        HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(h, "kept", 4, &written, nullptr);
        CloseHandle(h);
    }
    const struct {
        const wchar_t* archive;
        fs::path existing;
        const char* target;
        const char* holdBack;
        const char* expected;
    } cases[] = {
        {L"short-own.7z", lock, ".", "", "Refused entry that would replace the launcher's own"},
        {L"short-held.7z", game, "game", "Varnholm Game.exe",
         "Refused entry that names the file Varnholm Game.exe by another name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fs::path(c.archive).string());
        const auto before = Tree(dir_.path());
        const std::string error = Extract(hostile_ / c.archive, c.target,
                                          {"./qor/7za.dll", "./KRNLaunch.lock"}, c.holdBack);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(Tree(dir_.path()), before);
    }
}

// A broken package ends in the engine's text, never in a crash.
TEST_F(Engine, DamagedPackageEndsInTheEnginesText) {
    const fs::path cut = dir_.path() / L"cut.7z";
    const std::string whole = ReadFile(packages_ / L"proof-lzma2.7z");
    {
        HANDLE h = CreateFileW(cut.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(h, whole.data(), static_cast<DWORD>(whole.size() / 2), &written, nullptr);
        CloseHandle(h);
    }
    EXPECT_NE(Extract(cut, "game").find("Cannot"), std::string::npos);
    EXPECT_NE(Extract(dir_.path() / L"absent.7z", "game").find("Cannot open archive"),
              std::string::npos);
}

}  // namespace
