// What the archive engine reports it wrote (names, sizes, SHA-256 taken from
// the data as it goes to disk, links) and the staged extraction that leaves
// an installed game untouched, on real 7z archives made by 7zz.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/Archive.h"
#include "platform/CodePage.h"
#include "tests/support/TestSupport.h"
#include "util/Resources.h"

namespace fs = std::filesystem;

namespace {

class EngineWritten : public ::testing::Test {
protected:
    void SetUp() override {
        const auto payload = AppResourceModule().FindFile(141, "DLL");
        ASSERT_TRUE(payload.has_value());
        engine_ = dir_.path() / "7za.dll";
        testsupport::WriteFile(
            engine_, std::string(reinterpret_cast<const char*>(payload->data()), payload->size()));
        src_ = dir_.path() / "src";
        game_ = dir_.path() / "game";
        pkg_ = dir_.path() / "pkg.7z";
        fs::create_directories(src_);
    }

    void Pack() {
        ASSERT_EQ(0, testsupport::Run("cd " + testsupport::ShellQuote(src_.string()) +
                                      " && 7zz a -snl -mmt=2 -ms=1m " +
                                      testsupport::ShellQuote(pkg_.string()) + " . >/dev/null"));
    }

    std::vector<WrittenFile> Extract(const std::string& stage, UnpackProgress* progress = nullptr) {
        ArchiveEngineLibrary engine(platform::Utf8ToWide(engine_.string()).value());
        SevenZipExtractor extractor(engine);
        if (!stage.empty()) extractor.Stage(stage);
        extractor.FollowProgress(progress);
        return extractor.Extract(pkg_.string(), game_.string());
    }

    testsupport::TempDir dir_;
    fs::path engine_, src_, game_, pkg_;
};

void Put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    testsupport::WriteFile(path, bytes);
}

std::string Blob(std::size_t n, char seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 + (i >> 9));
    return s;
}

TEST_F(EngineWritten, ListsEveryFileAndLinkWithTheDigestOfWhatIsOnDisk) {
    Put(src_ / "qor.exe", Blob(70000, 1));
    Put(src_ / "data/big.bin", Blob(3 << 20, 2));
    Put(src_ / "data/empty.txt", "");
    Put(src_ / "数据/名.txt", "内容");
    fs::create_directories(src_ / "only_a_folder");
    fs::create_symlink("data/big.bin", src_ / "big.lnk");
    Pack();
    UnpackProgress progress;
    const std::vector<WrittenFile> written = Extract("", &progress);
    std::map<std::string, WrittenFile> byName;
    for (const WrittenFile& f : written) byName[f.name] = f;
    ASSERT_EQ(5u, byName.size()) << "folders are not listed";
    for (const char* name : {"qor.exe", "data/big.bin", "data/empty.txt", "数据/名.txt"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(byName.count(name));
        EXPECT_FALSE(byName[name].isLink);
        EXPECT_EQ(fs::file_size(game_ / name), byName[name].size);
        EXPECT_EQ(testsupport::Sha256Sum(game_ / name), byName[name].sha256);
    }
    EXPECT_TRUE(byName["big.lnk"].isLink);
    const std::uint64_t total = 70000 + (3 << 20) + 6;
    EXPECT_EQ(total, progress.total.load());
    EXPECT_EQ(total, progress.written.load()) << "the bar ends at the whole";
}

TEST_F(EngineWritten, StagedExtractionLeavesTheInstalledFilesAsTheyAre) {
    Put(src_ / "qor.exe", "new game");
    Put(src_ / "data/a.txt", "new a");
    Put(src_ / "data/added.txt", "added");
    fs::create_symlink("a.txt", src_ / "data/a.lnk");
    Pack();
    Put(game_ / "qor.exe", "old game");
    Put(game_ / "data/a.txt", "old a");
    const std::vector<WrittenFile> written = Extract(".krn-new");
    EXPECT_EQ(4u, written.size());
    EXPECT_EQ("old game", testsupport::ReadFile(game_ / "qor.exe"));
    EXPECT_EQ("old a", testsupport::ReadFile(game_ / "data/a.txt"));
    EXPECT_EQ("new game", testsupport::ReadFile(game_ / "qor.exe.krn-new"));
    EXPECT_EQ("new a", testsupport::ReadFile(game_ / "data/a.txt.krn-new"));
    EXPECT_EQ("added", testsupport::ReadFile(game_ / "data/added.txt.krn-new"));
    EXPECT_FALSE(fs::exists(game_ / "data/added.txt"));
    EXPECT_EQ("a.txt", fs::read_symlink(game_ / "data/a.lnk.krn-new").string());
}

// Each would have to remove an installed file before the new version is
// complete, or would take the staging's own names.
TEST_F(EngineWritten, StagedExtractionRefusesWhatWouldTouchTheInstalledVersion) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& src, const fs::path& game)> make;
        const char* error;
    };
    const Case cases[] = {
        {"a folder where a file is installed",
         [](const fs::path& src, const fs::path& game) {
             Put(src / "saves/slot1", "x");
             Put(game / "saves", "a file");
         },
         "a file is installed at"},
        {"an entry below an installed link",
         [](const fs::path& src, const fs::path& game) {
             Put(src / "lib/x.so", "x");
             fs::create_directories(game / "real");
             fs::create_directory_symlink("real", game / "lib");
         },
         "a file is installed at"},
        {"an entry named like a staged file",
         [](const fs::path& src, const fs::path&) { Put(src / "qor.exe.krn-new", "x"); },
         "reserved name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(src_);
        fs::remove_all(game_);
        fs::remove(pkg_);
        fs::create_directories(src_);
        fs::create_directories(game_);
        c.make(src_, game_);
        Pack();
        try {
            Extract(".krn-new");
            ADD_FAILURE() << "extracted";
        } catch (const ArchiveError& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.error)) << e.what();
        }
        for (const auto& e : fs::recursive_directory_iterator(game_)) {
            EXPECT_EQ(std::string::npos, e.path().string().find(".krn-new")) << e.path();
        }
    }
}

}  // namespace
