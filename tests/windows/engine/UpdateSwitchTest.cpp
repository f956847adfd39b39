// A game update under Windows: version 2 (a 7z package made by 7zz in
// scripts/test-windows, its folder in KRN_TEST_UPDATE) is staged by 7za.dll
// beside version 1 and switched in, while another process holds one of
// version 1's files open as a running game does. The switch cannot replace
// that file: every file goes back and version 1 stays whole with its record;
// once the file is let go the same update goes through.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "app/Archive.h"
#include "app/GameSwitch.h"
#include "app/Install.h"
#include "app/InstalledRecord.h"
#include "app/PackageOnDisk.h"
#include "app/PackageRoom.h"
#include "app/StagedVersion.h"
#include "platform/RunningProgram.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/win32/Process.h"
#include "tests/support/win32/TempDir.h"
#include "util/InstallLayout.h"

namespace fs = std::filesystem;

namespace {

using Tree = std::map<std::string, std::string>;

// Keys are paths relative to the top with '/', so they match the names in kVersion1 and kVersion2,
// such as data/a.txt. Folders are skipped: an empty folder left by a switch does not show in a
// comparison, while a leftover file does, as an extra key.
Tree GameTree(const fs::path& top) {
    Tree tree;
    for (const auto& item : fs::recursive_directory_iterator(top)) {
        if (!item.is_directory()) {
            tree[fs::relative(item.path(), top).generic_string()] =
                testsupport::ReadFile(item.path());
        }
    }
    return tree;
}

// Makes the missing parent folders first, since CreateFileW does not. An existing file is cut to
// nothing and rewritten. The handle shares nothing, so nobody else can open the file before it is
// closed.
void Put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// The two versions cover each kind of change: qor.exe and data/a.txt are in both with other bytes,
// data/gone.txt must disappear and data/new.txt must appear. Comparing whole trees checks all of
// it at once.
const Tree kVersion1 = {
    {"qor.exe", "game 1\r\n"}, {"data/a.txt", "a 1\r\n"}, {"data/gone.txt", "gone\r\n"}};
const Tree kVersion2 = {
    {"qor.exe", "game 2\r\n"}, {"data/a.txt", "a 2\r\n"}, {"data/new.txt", "new\r\n"}};

class UpdateSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        const wchar_t* update = _wgetenv(L"KRN_TEST_UPDATE");
        if (update == nullptr) GTEST_SKIP() << "KRN_TEST_UPDATE is not set";
        package_ = fs::path(update) / L"v2.7z";
        fs::create_directories(dir_.path() / L"qor");
        fs::copy_file(testsupport::BuiltFile(L"engine\\7za.dll"), dir_.path() / L"qor\\7za.dll");
        // Relative names such as ./game and ./qor/7za.dll resolve against the current directory,
        // so this comes before the record is written.
        ASSERT_TRUE(SetCurrentDirectoryW(dir_.path().c_str()));
        InstalledRecord record{"1", "", {}, std::nullopt};
        for (const auto& [name, bytes] : kVersion1) {
            Put(dir_.path() / L"game" / name, bytes);
            // The recorded size is the count of bytes put on disk, 8 for "game 1\r\n".
            record.files.push_back({name, false, bytes.size(), std::string(64, '0')});
        }
        ASSERT_TRUE(WriteInstalledRecord(record));
        config_.m_strPath = "./game";
        config_.m_strVersion = "2";
    }
    // Windows does not remove a directory that is a process's current one, so the test steps out
    // before dir_ is destroyed.
    void TearDown() override { SetCurrentDirectoryW(L"C:\\"); }

    // The worker's steps for a full package: staged, checked, switched in.
    std::string Update() {
        std::string why;
        const std::optional<InstalledRecord> installed = ReadInstalledRecord(why);
        EXPECT_TRUE(installed.has_value()) << why;
        ArchiveEngineLibrary engine(kEnginePathWide);
        SevenZipExtractor extractor(engine);
        // Must be set before Extract, so that the new files are written beside the old ones and
        // not over them.
        extractor.Stage(kStagedSuffix);
        MarkStaging();
        const std::vector<WrittenFile> written =
            extractor.Extract(package_.string(), config_.m_strPath);
        // The plan needs both sides: what the extraction wrote and what the old record lists.
        // Without a plan nothing is switched and the reason is returned.
        const std::optional<SwitchPlan> plan = PlanSwitch(config_, written, installed, false, why);
        if (!plan) return why;
        // Empty text means success. Only then is the staging finished; otherwise it is discarded,
        // so a later Update starts afresh.
        std::string failure = SwitchInStagedVersion(config_.m_strPath, *plan);
        if (failure.empty()) {
            FinishStaging(config_.m_strPath, *plan);
        } else {
            DiscardStaging(config_.m_strPath);
        }
        return failure;
    }

    // An unreadable record gives the reason in place of a version, so a failed comparison prints
    // it.
    std::string RecordedVersion() {
        std::string why;
        const std::optional<InstalledRecord> record = ReadInstalledRecord(why);
        return record ? record->version : why;
    }

    testsupport::TempDir dir_{L"update"};
    fs::path package_;
    DownloadConfig config_;
};

TEST_F(UpdateSwitch, AFileHeldByARunningGameKeepsTheOldVersionWhole) {
    // Kept outside the game folder, or GameTree would count it as a game file.
    const fs::path ready = dir_.path() / L"ready";
    {
        testsupport::Process game({testsupport::BuiltFile(L"hold_open.exe"),
                                   (dir_.path() / L"game\\data\\a.txt").wstring(),
                                   ready.wstring()});
        ASSERT_TRUE(game.ok());
        // The marker is written only after a.txt is open; without this wait the update could run
        // before the file is held.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return fs::exists(ready); }));
        const std::string failure = Update();
        EXPECT_NE(std::string::npos, failure.find("data/a.txt")) << failure;
        EXPECT_EQ(kVersion1, GameTree(dir_.path() / L"game")) << "every file went back";
        EXPECT_EQ("1", RecordedVersion());
        game.Kill();
    }
    // Nothing is set up again: this works only if the failed attempt left version 1 and its record
    // usable.
    EXPECT_EQ("", Update());
    EXPECT_EQ(kVersion2, GameTree(dir_.path() / L"game"));
    EXPECT_EQ("2", RecordedVersion());
}

// The check before an update: the game of this install is running.
TEST_F(UpdateSwitch, TheRunningGameIsSeenByItsImage) {
    // Both programs are copies of hold_open.exe, so only the path of the image can tell the game
    // from the other.
    fs::copy_file(testsupport::BuiltFile(L"hold_open.exe"), dir_.path() / L"game\\qor.exe",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(testsupport::BuiltFile(L"hold_open.exe"), dir_.path() / L"other.exe");
    EXPECT_FALSE(platform::ProgramFileRunning("./game/qor.exe"));
    const fs::path ready = dir_.path() / L"ready";
    testsupport::Process other({(dir_.path() / L"other.exe").wstring(),
                                (dir_.path() / L"game\\data\\a.txt").wstring(), ready.wstring()});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return fs::exists(ready); }));
    EXPECT_FALSE(platform::ProgramFileRunning("./game/qor.exe")) << "another program";
    // The first process left this marker; if it stayed, the next wait would end before the game
    // had started.
    fs::remove(ready);
    testsupport::Process game({(dir_.path() / L"game\\qor.exe").wstring(),
                               (dir_.path() / L"game\\data\\a.txt").wstring(), ready.wstring()});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return fs::exists(ready); }));
    EXPECT_TRUE(platform::ProgramFileRunning("./game/qor.exe"));
    // Backslashes and capitals name the same file, so comparing the texts would not be enough.
    EXPECT_TRUE(platform::ProgramFileRunning(".\\GAME\\QOR.EXE")) << "the same file";
    game.Kill();
    // The other program is still running here, with the same a.txt open, and must not count.
    EXPECT_FALSE(platform::ProgramFileRunning("./game/qor.exe"));
}

// The package is named by the configuration in UTF-8, whatever the code page:
// found on disk, sized and checked by that name, and removed by it once the
// configuration names another.
TEST_F(UpdateSwitch, APackageNamedOutsideTheCodePageIsFoundCheckedAndRemoved) {
    const std::string sha = "c94d9276de37cb7224f5f81c9683049c441506dc4b80746abf3e6c74af4f56f2";
    const ParsedDownloadConfig parsed = ParseDownloadConfig(
        R"({"path": "./game", "gamePath": "http://127.0.0.1/p", "packageName": "\u6e38\u620f.7z",)"
        R"( "size": 10, "sha256": ")" +
        sha + R"("})");
    ASSERT_TRUE(parsed.config) << parsed.error;
    const DownloadConfig& named = *parsed.config;
    // U+6E38 becomes the bytes e6 b8 b8 and U+620F becomes e6 88 8f.
    EXPECT_EQ(named.m_strPackagePath, "./qor/\xe6\xb8\xb8\xe6\x88\x8f.7z");
    // Written by its wide name, 10 bytes long like the configured size; the checks below must
    // reach the same file through the UTF-8 name.
    Put(dir_.path() / L"qor" / L"\u6e38\u620f.7z", "7z package");
    EXPECT_TRUE(FileIsPackage(named.m_strPackagePath, {10, sha}));
    EXPECT_EQ(PackageRoomMissing(named.m_strPackagePath, 10), std::nullopt);
    InstalledRecord record{"1", "", {}, RecordedPackageOf(named)};
    ASSERT_TRUE(record.package);
    EXPECT_EQ(record.package->name, "\xe6\xb8\xb8\xe6\x88\x8f.7z");
    // A copy, so named keeps the old path for the comparison after the removal.
    DownloadConfig next = named;
    next.m_strPackagePath = PackagePathFor("qor-2.7z");
    EXPECT_EQ(RemoveEarlierPackage(next, record), named.m_strPackagePath);
    EXPECT_FALSE(fs::exists(dir_.path() / L"qor" / L"\u6e38\u620f.7z"));
}

}  // namespace
