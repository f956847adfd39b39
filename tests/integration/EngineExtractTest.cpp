// The archive engine, loaded from payload 141 through the archive layer, on
// real 7z archives made by 7zz: every method the engine supports gives the
// same tree as `7zz x`; hostile, damaged and unsupported input ends in
// ArchiveError with nothing written outside the game directory.
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "app/Archive.h"
#include "platform/CodePage.h"
#include "tests/support/TestSupport.h"
#include "util/Resources.h"

namespace fs = std::filesystem;

namespace {

std::wstring Wide(const fs::path& p) { return platform::Utf8ToWide(p.string()).value(); }

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// What a tree holds, by relative path: kind, contents or link target, and
// whether the owner may execute it.
std::map<std::string, std::string> Describe(const fs::path& root) {
    std::map<std::string, std::string> tree;
    if (!fs::exists(root)) return tree;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        const fs::file_status st = e.symlink_status();
        if (fs::is_symlink(st)) {
            tree[rel] = "link:" + fs::read_symlink(e.path()).string();
        } else if (fs::is_directory(st)) {
            tree[rel] = "dir";
        } else {
            const bool exec = (st.permissions() & fs::perms::owner_exec) != fs::perms::none;
            tree[rel] = std::string(exec ? "exec:" : "file:") + testsupport::ReadFile(e.path());
        }
    }
    return tree;
}

std::string Bytes(std::size_t n, unsigned seed, bool text) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(text ? 'a' + gen() % 26 : gen() % 256);
    return s;
}

// The package every supported method must reproduce.
void MakeSourceTree(const fs::path& src) {
    fs::create_directories(src / "empty_dir");
    fs::create_directories(src / "deep/a/b/c");
    fs::create_directories(src / "数据");
    fs::create_directories(src / "bin");
    fs::create_directories(src / "lib");
    testsupport::WriteFile(src / "readme.txt", "Varnholm\n" + Bytes(5000, 1, true));
    testsupport::WriteFile(src / "数据/中文名.txt", "内容\n");
    testsupport::WriteFile(src / "empty.bin", "");
    testsupport::WriteFile(src / "deep/a/b/c/d.txt", "deep\n");
    testsupport::WriteFile(src / "data.bin", Bytes(300000, 2, false));
    testsupport::WriteFile(src / "bin/run.sh", "#!/bin/sh\necho run\n");
    fs::permissions(src / "bin/run.sh", fs::perms::owner_exec, fs::perm_options::add);
    fs::copy_file("/bin/true", src / "bin/app");
    testsupport::WriteFile(src / "lib/libx.so.1", Bytes(1000, 3, false));
    fs::create_symlink("libx.so.1", src / "lib/libx.so");
}

class EngineExtract : public ::testing::Test {
protected:
    void SetUp() override {
        const auto payload = AppResourceModule().FindFile(141, "DLL");
        ASSERT_TRUE(payload.has_value());
        engine_path_ = dir_.path() / "qor/7za.dll";
        fs::create_directories(engine_path_.parent_path());
        testsupport::WriteFile(
            engine_path_,
            std::string(reinterpret_cast<const char*>(payload->data()), payload->size()));
        src_ = dir_.path() / "src";
        game_ = dir_.path() / "game";
        pkg_ = dir_.path() / "pkg.7z";
    }

    void Pack(const std::string& switches, const std::string& items = ".") {
        ASSERT_EQ(0, testsupport::Run("cd " + Quote(src_) + " && 7zz a -snl " + switches + " " +
                                      Quote(pkg_) + " " + items + " >/dev/null"));
    }
    void Rename(const std::string& from, const std::string& to) {
        ASSERT_EQ(0, testsupport::Run("7zz rn " + Quote(pkg_) + " '" + from + "' '" + to +
                                      "' >/dev/null"));
    }

    // Extracts the package with our engine; the error text, or "" on success.
    std::string Extract() {
        try {
            ArchiveEngineLibrary engine(Wide(engine_path_));
            SevenZipExtractor(engine).Extract(Wide(pkg_), Wide(game_));
            return "";
        } catch (const ArchiveError& e) {
            return std::string("error: ") + e.what();
        }
    }

    // Everything in the test directory except the game directory.
    std::map<std::string, std::string> Outside() {
        std::map<std::string, std::string> all = Describe(dir_.path());
        std::erase_if(all, [](const auto& kv) { return kv.first.rfind("game", 0) == 0; });
        return all;
    }

    testsupport::TempDir dir_;
    fs::path engine_path_, src_, game_, pkg_;
};

struct Method {
    const char* name;
    const char* switches;
};

TEST_F(EngineExtract, EveryMethodGivesTheTreeOf7zz) {
    MakeSourceTree(src_);
    const Method kMethods[] = {
        {"LZMA", "-m0=LZMA"},
        {"LZMA2 solid", "-m0=LZMA2 -ms=on"},
        {"LZMA2 non-solid", "-m0=LZMA2 -ms=off"},
        {"BCJ2", "-mf=BCJ2"},
        {"PPMd", "-m0=PPMd -mf=off"},
        {"BZip2", "-m0=BZip2"},
        {"Deflate", "-m0=Deflate"},
        {"Copy", "-m0=Copy"},
        {"BCJ", "-mf=BCJ"},
        {"ARM", "-mf=ARM"},
        {"ARM-Thumb", "-mf=ARMT"},
        {"PowerPC", "-mf=PPC"},
        {"SPARC", "-mf=SPARC"},
        {"IA-64", "-mf=IA64"},
        {"Delta", "-mf=Delta:4"},
    };
    ASSERT_STREQ("C", setlocale(LC_CTYPE, nullptr));
    for (const Method& m : kMethods) {
        SCOPED_TRACE(m.name);
        fs::remove(pkg_);
        fs::remove_all(game_);
        const fs::path reference = dir_.path() / "reference";
        fs::remove_all(reference);
        Pack(m.switches);
        ASSERT_EQ(
            0, testsupport::Run("7zz x -o" + Quote(reference) + " " + Quote(pkg_) + " >/dev/null"));
        EXPECT_EQ("", Extract());
        const auto expected = Describe(reference);
        EXPECT_EQ(expected, Describe(game_));
        EXPECT_EQ(expected.size(), Describe(src_).size());
    }
    // Only the extracting thread saw the UTF-8 locale, and only while it ran.
    EXPECT_STREQ("C", setlocale(LC_CTYPE, nullptr));
    EXPECT_EQ(LC_GLOBAL_LOCALE, uselocale(static_cast<locale_t>(0)));
}

TEST_F(EngineExtract, NewPackageReplacesOlderFiles) {
    fs::create_directories(src_);
    testsupport::WriteFile(src_ / "readme.txt", "new\n");
    Pack("");
    fs::create_directories(game_);
    testsupport::WriteFile(game_ / "readme.txt", "old and longer\n");
    testsupport::WriteFile(game_ / "kept.txt", "user file\n");
    // Read-only and newer than the package's copy: replaced all the same.
    fs::permissions(game_ / "readme.txt", fs::perms::owner_read, fs::perm_options::replace);
    fs::last_write_time(game_ / "readme.txt",
                        fs::file_time_type::clock::now() + std::chrono::hours(48));
    EXPECT_EQ("", Extract());
    EXPECT_EQ("new\n", testsupport::ReadFile(game_ / "readme.txt"));
    EXPECT_EQ("user file\n", testsupport::ReadFile(game_ / "kept.txt"));
}

TEST_F(EngineExtract, MissingFoldersAndLinkedGameDirectoryAreFine) {
    fs::create_directories(src_);
    testsupport::WriteFile(src_ / "qor.exe", "game\n");
    Pack("");
    // The game directory is reached through a symbolic link and does not exist yet.
    fs::create_directories(dir_.path() / "real");
    fs::create_symlink(dir_.path() / "real", dir_.path() / "via");
    game_ = dir_.path() / "via/games/qor";
    EXPECT_EQ("", Extract());
    EXPECT_EQ("game\n", testsupport::ReadFile(dir_.path() / "real/games/qor/qor.exe"));
}

class EngineHostile : public EngineExtract {
public:
    using EngineExtract::game_;
    using EngineExtract::Pack;
    using EngineExtract::pkg_;
    using EngineExtract::Rename;
    using EngineExtract::src_;
};

void FileThenRename(EngineHostile& t, const std::string& to) {
    fs::create_directories(t.src_);
    testsupport::WriteFile(t.src_ / "x", "escaped\n");
    t.Pack("");
    t.Rename("x", to);
}

void LinkThenFileThroughIt(EngineHostile& t, const std::string& target) {
    fs::create_directories(t.src_ / "d");
    fs::create_symlink(target, t.src_ / "link");
    testsupport::WriteFile(t.src_ / "d/file", "escaped\n");
    t.Pack("", "link");
    t.Pack("", "d/file");
    t.Rename("d/file", "link/file");
}

void Truncate(const fs::path& p, std::uintmax_t size) { fs::resize_file(p, size); }

void FlipByte(const fs::path& p, std::size_t at) {
    std::string bytes = testsupport::ReadFile(p);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    testsupport::WriteFile(p, bytes);
}

TEST_F(EngineHostile, RefusedWithoutWritingOutside) {
    const fs::path outside = dir_.path() / "outside";
    fs::create_directories(outside);
    const std::string big = Bytes(200000, 4, false);
    const struct {
        const char* name;
        std::function<void()> make;
        const char* text;
    } kCases[] = {
        {"dot-dot name", [&] { FileThenRename(*this, "../escaped.txt"); }, "'..'"},
        {"dot-dot inside name", [&] { FileThenRename(*this, "a/../../escaped.txt"); }, "'..'"},
        {"absolute name", [&] { FileThenRename(*this, (outside / "abs.txt").string()); },
         "absolute"},
        {"link to absolute outside", [&] { LinkThenFileThroughIt(*this, outside.string()); },
         "symbolic link"},
        {"link climbing out", [&] { LinkThenFileThroughIt(*this, "../outside"); }, "symbolic link"},
        {"link climbing back out", [&] { LinkThenFileThroughIt(*this, "sub/../../outside"); },
         "symbolic link"},
        {"truncated archive",
         [&] {
             fs::create_directories(src_);
             testsupport::WriteFile(src_ / "big.bin", big);
             Pack("-m0=LZMA2");
             Truncate(pkg_, fs::file_size(pkg_) / 2);
         },
         "damaged or incomplete"},
        {"flipped byte (stored)",
         [&] {
             fs::create_directories(src_);
             testsupport::WriteFile(src_ / "big.bin", big);
             Pack("-m0=Copy");
             FlipByte(pkg_, 100000);
         },
         "CRC"},
        {"flipped byte (LZMA2)",
         [&] {
             fs::create_directories(src_);
             testsupport::WriteFile(src_ / "big.bin", big);
             Pack("-m0=LZMA2");
             FlipByte(pkg_, 100000);
         },
         ""},
        {"HTML error page",
         [&] {
             testsupport::WriteFile(pkg_, "<html><body><h1>404 Not Found</h1></body></html>\n");
         },
         "Cannot open archive"},
        {"no archive", [] {}, "Cannot open archive"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(src_);
        fs::remove_all(game_);
        fs::remove(pkg_);
        c.make();
        const auto before = Outside();
        const std::string result = Extract();
        EXPECT_EQ(0u, result.rfind("error: ", 0)) << result;
        EXPECT_GT(result.size(), std::string("error: ").size());
        EXPECT_NE(std::string::npos, result.find(c.text)) << result;
        EXPECT_EQ(before, Outside());
        // A file cut short is never left behind at full size.
        if (fs::exists(game_ / "big.bin")) {
            EXPECT_EQ(big, testsupport::ReadFile(game_ / "big.bin"));
        }
    }
}

TEST_F(EngineExtract, LinkInGameDirectoryIsReplacedNotFollowed) {
    const fs::path outside = dir_.path() / "outside";
    fs::create_directories(outside);
    fs::create_directories(game_);
    fs::create_symlink(outside, game_ / "link");
    fs::create_directories(src_ / "link");
    testsupport::WriteFile(src_ / "link/file", "inside\n");
    Pack("", "link/file");
    EXPECT_EQ("", Extract());
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::is_symlink(game_ / "link"));
    EXPECT_EQ("inside\n", testsupport::ReadFile(game_ / "link/file"));
}

TEST_F(EngineExtract, UnsupportedMethodsEndInTheErrorPath) {
    fs::create_directories(src_);
    fs::copy_file("/bin/true", src_ / "app");
    testsupport::WriteFile(src_ / "t.txt", Bytes(3000, 5, true));
    const Method kMethods[] = {
        {"ARM64 filter", "-mf=ARM64"},  {"RISC-V filter", "-mf=RISCV"},
        {"Deflate64", "-m0=Deflate64"}, {"PPMd with BCJ", "-m0=PPMd -mf=BCJ"},
        {"encrypted data", "-pSecret"}, {"encrypted names", "-pSecret -mhe=on"},
    };
    for (const Method& m : kMethods) {
        SCOPED_TRACE(m.name);
        fs::remove(pkg_);
        fs::remove_all(game_);
        Pack(m.switches);
        const std::string result = Extract();
        EXPECT_EQ(0u, result.rfind("error: ", 0)) << result;
        EXPECT_GT(result.size(), std::string("error: ").size());
    }
}

TEST_F(EngineExtract, EngineThatCannotBeLoaded) {
    const struct {
        const char* name;
        std::string contents;  // empty: no file at all
    } kCases[] = {{"missing", ""}, {"not a library", "<html>404</html>"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove(engine_path_);
        if (!c.contents.empty()) testsupport::WriteFile(engine_path_, c.contents);
        const std::string result = Extract();
        EXPECT_NE(std::string::npos, result.find("error: Cannot load the archive engine"))
            << result;
    }
}

}  // namespace
