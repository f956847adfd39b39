// The archive engine, loaded from payload 141 through the archive layer, on
// real 7z archives made by 7zz: every method the engine supports gives the
// same tree as `7zz x`; hostile, damaged and unsupported input ends in
// ArchiveError with nothing written outside the game directory.
#include <gtest/gtest.h>
#include <locale.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>

#include "app/Archive.h"
#include "platform/CodePage.h"
#include "tests/support/TestSupport.h"
#include "util/Resources.h"

namespace fs = std::filesystem;

namespace {

std::wstring Wide(const fs::path& p) { return platform::Utf8ToWide(p.string()).value(); }

// Single quotes keep spaces and shell characters in the path literal. The path itself must not
// contain a single quote, since that would end the quoting early.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// What a tree holds, by relative path: kind, contents or link target, and
// whether the owner may execute it.
std::map<std::string, std::string> Describe(const fs::path& root) {
    // A missing root gives the same empty map as an empty directory, so callers can describe a
    // game directory that an extraction never created.
    std::map<std::string, std::string> tree;
    if (!fs::exists(root)) return tree;
    // The iterator does not descend through symbolic links to directories by default, so a link is
    // listed once as a link and nothing behind it is counted as part of the tree.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        // symlink_status looks at the entry itself. With plain status a link would be reported as
        // its target's kind, and the link branch below would never be taken.
        const fs::file_status st = e.symlink_status();
        if (fs::is_symlink(st)) {
            tree[rel] = "link:" + fs::read_symlink(e.path()).string();
        } else if (fs::is_directory(st)) {
            tree[rel] = "dir";
        } else {
            // Of the permission bits only the owner's execute bit enters the description, so trees
            // written by 7zz and by the engine compare equal even where their other bits differ.
            // Modes() further down covers the full bits.
            const bool exec = (st.permissions() & fs::perms::owner_exec) != fs::perms::none;
            tree[rel] = std::string(exec ? "exec:" : "file:") + testsupport::ReadFile(e.path());
        }
    }
    return tree;
}

// The same size, seed and kind give the same bytes on every call, so a test can compare a file
// with a value it built earlier. Text draws on 26 letters and compresses; otherwise all 256 byte
// values occur and the packed size stays close to n, which the tests that damage a byte at a
// chosen offset rely on.
std::string Bytes(std::size_t n, unsigned seed, bool text) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(text ? 'a' + gen() % 26 : gen() % 256);
    return s;
}

// The package every supported method must reproduce.
void MakeSourceTree(const fs::path& src) {
    // A folder with nothing in it exists in a package only as an entry of its own, so it shows
    // whether such entries are carried out.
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
    // A real executable gives the branch filters, such as BCJ and BCJ2, machine code to convert;
    // random data alone would exercise them poorly.
    fs::copy_file("/bin/true", src / "bin/app");
    testsupport::WriteFile(src / "lib/libx.so.1", Bytes(1000, 3, false));
    // The target is relative to the link's own folder, so the link stays inside the tree wherever
    // the package is unpacked.
    fs::create_symlink("libx.so.1", src / "lib/libx.so");
}

// Keeps the engine, the source tree, the package and the game directory side by side in one
// temporary directory, so that a write escaping from the game directory by one level lands where
// Outside() sees it. A test fills src_, calls Pack(), perhaps alters the package, and then calls
// Extract().
class EngineExtract : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against an
        // engine file that was not written.
        const auto payload = AppResourceModule().FindFile(141, "DLL");
        ASSERT_TRUE(payload.has_value());
        engine_path_ = dir_.path() / "qor/7za.dll";
        fs::create_directories(engine_path_.parent_path());
        // The length is passed explicitly because the library image holds zero bytes, at which a
        // plain C string would end.
        testsupport::WriteFile(
            engine_path_,
            std::string(reinterpret_cast<const char*>(payload->data()), payload->size()));
        src_ = dir_.path() / "src";
        game_ = dir_.path() / "game";
        pkg_ = dir_.path() / "pkg.7z";
    }

    // Changing into src_ makes the entry names relative to it, and -snl stores symbolic links as
    // links instead of their targets' contents. The "a" command adds to a package that already
    // exists: tests call this twice to fix the order of entries, and must remove pkg_ first when
    // they want a fresh one. The items are not quoted, so one string can name several.
    void Pack(const std::string& switches, const std::string& items = ".") {
        ASSERT_EQ(0, testsupport::Run("cd " + Quote(src_) + " && 7zz a -snl " + switches + " " +
                                      Quote(pkg_) + " " + items + " >/dev/null"));
    }
    // Gives an entry a name that packing a real file could not produce, such as "../escaped.txt".
    // The package must already exist.
    void Rename(const std::string& from, const std::string& to) {
        ASSERT_EQ(0, testsupport::Run("7zz rn " + Quote(pkg_) + " '" + from + "' '" + to +
                                      "' >/dev/null"));
    }

    // Extracts the package with our engine; the error text, or "" on success.
    std::string Extract(const std::vector<std::string>& protect = {},
                        const std::string& holdBack = "") {
        // The engine is declared before the extractor, so the extractor is destroyed first, while
        // the library is still loaded. Only ArchiveError is turned into text; an exception of
        // another type leaves this function and fails the test.
        try {
            ArchiveEngineLibrary engine(Wide(engine_path_));
            SevenZipExtractor extractor(engine);
            for (const std::string& p : protect) extractor.Protect(p);
            // An empty name stands for no held-back file.
            if (!holdBack.empty()) extractor.HoldBack(holdBack);
            extractor.Extract(pkg_.string(), game_.string());
            return "";
        } catch (const ArchiveError& e) {
            // The prefix keeps a failure distinct from success even if the exception's own text
            // were empty.
            return std::string("error: ") + e.what();
        }
    }

    // Everything in the test directory except the game directory.
    std::map<std::string, std::string> Outside() {
        std::map<std::string, std::string> all = Describe(dir_.path());
        // This is a test for names starting with "game", so it drops the directory itself and
        // everything below it, but also any sibling whose name starts the same way. Files a test
        // wants watched must be named differently.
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
    // PPMd is packed with filters off because 7zz could otherwise put a branch filter in front of
    // it for the executable, and PPMd with BCJ is one of the combinations the unsupported-method
    // test expects to fail.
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
        {"ARM64", "-mf=ARM64"},
        {"RISC-V", "-mf=RISCV"},
    };
    // The tree contains Chinese file names, which the C locale cannot convert. Starting from that
    // locale shows that the extraction arranges its own conversion and does not lean on the
    // caller's setup.
    ASSERT_STREQ("C", setlocale(LC_CTYPE, nullptr));
    for (const Method& m : kMethods) {
        SCOPED_TRACE(m.name);
        // Without removing the old package, Pack() would update it, and entries could keep the
        // previous method.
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
        // Agreement with 7zz alone would also hold if the package lacked entries, so the count is
        // checked against the source tree as well.
        EXPECT_EQ(expected.size(), Describe(src_).size());
    }
    // Only the extracting thread saw the UTF-8 locale, and only while it ran.
    EXPECT_STREQ("C", setlocale(LC_CTYPE, nullptr));
    // A null argument makes uselocale a query. LC_GLOBAL_LOCALE as the answer means no
    // thread-specific locale was left installed on this thread.
    EXPECT_EQ(LC_GLOBAL_LOCALE, uselocale(static_cast<locale_t>(0)));
}

TEST_F(EngineExtract, NewPackageReplacesOlderFiles) {
    fs::create_directories(src_);
    testsupport::WriteFile(src_ / "readme.txt", "new\n");
    Pack("");
    fs::create_directories(game_);
    testsupport::WriteFile(game_ / "readme.txt", "old and longer\n");
    // This name is not in the package, so it must survive: extraction lays the package over the
    // directory and does not clear it first.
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
    // Here the link lies on the way to the game directory and is followed, and both "games" and
    // "qor" have to be created behind it. A link inside the game directory is treated differently,
    // as LinkInGameDirectoryIsReplacedNotFollowed shows.
    game_ = dir_.path() / "via/games/qor";
    EXPECT_EQ("", Extract());
    EXPECT_EQ("game\n", testsupport::ReadFile(dir_.path() / "real/games/qor/qor.exe"));
}

// The using-declarations make the fixture's protected members public, so the free functions below
// can build hostile packages through a reference to the running test.
class EngineHostile : public EngineExtract {
public:
    using EngineExtract::game_;
    using EngineExtract::Pack;
    using EngineExtract::pkg_;
    using EngineExtract::Rename;
    using EngineExtract::src_;
};

// Packs a harmless "x" and then renames its entry, so the package carries a path that tries to
// leave the game directory.
void FileThenRename(EngineHostile& t, const std::string& to) {
    fs::create_directories(t.src_);
    testsupport::WriteFile(t.src_ / "x", "escaped\n");
    t.Pack("");
    t.Rename("x", to);
}

// Builds a package whose first entry is a symbolic link and whose second is a file below that
// link's name. An extractor that created the link and then followed it would write "escaped" to
// target/file. The two Pack() calls fix that order, and the rename comes last because "link/file"
// cannot exist in src_ beside a link of that name.
void LinkThenFileThroughIt(EngineHostile& t, const std::string& target) {
    fs::create_directories(t.src_ / "d");
    fs::create_symlink(target, t.src_ / "link");
    testsupport::WriteFile(t.src_ / "d/file", "escaped\n");
    t.Pack("", "link");
    t.Pack("", "d/file");
    t.Rename("d/file", "link/file");
}

void Truncate(const fs::path& p, std::uintmax_t size) { fs::resize_file(p, size); }

// XOR with a nonzero value is certain to change the byte, for example 0x00 to 0x55. The offset
// must lie below the file size.
void FlipByte(const fs::path& p, std::size_t at) {
    std::string bytes = testsupport::ReadFile(p);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    testsupport::WriteFile(p, bytes);
}

TEST_F(EngineHostile, RefusedWithoutWritingOutside) {
    // This folder is in the test directory, so Outside() covers it. It is also what the relative
    // links aim at: game/link with target "../outside" resolves to it, and in "sub/../../outside"
    // the first ".." cancels "sub" and the second leaves the game directory.
    const fs::path outside = dir_.path() / "outside";
    fs::create_directories(outside);
    // Random data stays near 200000 bytes even after LZMA2, so offset 100000 falls inside the
    // packed data and not in the archive's headers.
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
             // A 7z archive keeps its main header at the end, so the first half still has the
             // signature but points to a header that is gone.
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
        // The snapshot is taken after the package is made, so the package, the source tree and the
        // engine file are all part of what must stay unchanged.
        const auto before = Outside();
        const std::string result = Extract();
        // Searching backwards from position 0 can match only at the start, so this checks for the
        // prefix. The next check demands some message after it.
        EXPECT_EQ(0u, result.rfind("error: ", 0)) << result;
        EXPECT_GT(result.size(), std::string("error: ").size());
        // The flipped LZMA2 byte has an empty expected text, which find() locates at 0. That case
        // therefore accepts any wording, as the decoder may notice the damage in more than one
        // way.
        EXPECT_NE(std::string::npos, result.find(c.text)) << result;
        EXPECT_EQ(before, Outside());
        // A file cut short is never left behind at full size.
        if (fs::exists(game_ / "big.bin")) {
            EXPECT_EQ(big, testsupport::ReadFile(game_ / "big.bin"));
        }
    }
}

// Packages cut into independent LZMA2 blocks or into many folders are decoded
// on several threads at once, each writing the files its data belongs to (or
// handing it to a helper when processors are to spare):
// files that span blocks or end inside one come out whole, and damage in one
// block fails the extraction with nothing but whole files left.
TEST_F(EngineExtract, BlocksAndFoldersDecodedAtOnceGiveTheTreeOf7zz) {
    fs::create_directories(src_ / "data");
    // Mixed files around the 1 MiB block size, one spanning several blocks.
    for (unsigned i = 0; i < 12; ++i) {
        // File i has 150000 + 70000 * i random bytes and then 0, 100000 or 200000 letters. f0 is
        // 150000 bytes, well inside a block; f11 is 920000 + 200000 = 1120000 bytes, just over 1
        // MiB (1048576).
        testsupport::WriteFile(
            src_ / "data" / ("f" + std::to_string(i) + ".bin"),
            Bytes(150000 + 70000 * i, 20 + i, false) + Bytes(100000 * (i % 3), 40 + i, true));
    }
    // 4400000 bytes are more than four blocks of 1 MiB. With the 7620000 bytes of the twelve files
    // above, the package holds about 12 MB, which is what takes the single-block cases past 8 MiB.
    testsupport::WriteFile(src_ / "big.bin", Bytes(3500000, 60, false) + Bytes(900000, 61, true));
    fs::copy_file("/bin/true", src_ / "app");
    testsupport::WriteFile(src_ / "empty.txt", "");
    const struct {
        const char* name;
        const char* switches;
        bool damaged;
    } kCases[] = {
        {"LZMA2 blocks", "-mx=1 -m0=LZMA2:d=1m:c=1m -mmt=4", false},
        {"LZMA2 blocks behind BCJ", "-mx=1 -m0=LZMA2:d=1m:c=1m -mmt=4 -mf=BCJ", false},
        {"many folders", "-mx=1 -m0=LZMA2:d=1m -ms=1m", false},
        {"LZMA folders", "-mx=1 -m0=LZMA:d=1m -ms=1m", false},
        {"damaged block", "-mx=1 -m0=LZMA2:d=1m:c=1m -mmt=4 -mf=off", true},
        // One block of over 8 MiB: a processor to spare writes what it decodes.
        {"one block, written by a helper", "-mx=1 -m0=LZMA2:d=1m -mmt=1 -mf=off", false},
        {"one damaged block, written by a helper", "-mx=1 -m0=LZMA2:d=1m -mmt=1 -mf=off", true},
    };
    const fs::path reference = dir_.path() / "reference";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove(pkg_);
        fs::remove_all(game_);
        fs::remove_all(reference);
        Pack(c.switches);
        // The reference is unpacked while the package is still whole, so it describes the right
        // tree for the damaged cases too.
        ASSERT_EQ(
            0, testsupport::Run("7zz x -o" + Quote(reference) + " " + Quote(pkg_) + " >/dev/null"));
        if (!c.damaged) {
            EXPECT_EQ("", Extract());
            EXPECT_EQ(Describe(reference), Describe(game_));
            continue;
        }
        // The middle of the file is packed data: the start header takes 32 bytes and the main
        // header sits at the end.
        FlipByte(pkg_, fs::file_size(pkg_) / 2);
        const std::string result = Extract();
        EXPECT_EQ(0u, result.rfind("error: Cannot read ", 0)) << result;
        const auto whole = Describe(reference);
        // Files may be missing after damage, but each one present must match the reference in
        // full. The count is asserted first because at() throws for an unknown name.
        for (const auto& [name, what] : Describe(game_)) {
            SCOPED_TRACE(name);
            ASSERT_EQ(1u, whole.count(name));
            EXPECT_EQ(whole.at(name), what);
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
    // Naming just the file leaves out an entry for its folder, so the link has to be dealt with
    // while the parent folder of "link/file" is being made.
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
    // Both encrypted cases are needed: -p alone encrypts the file data, while -mhe=on encrypts the
    // header as well, so the archive's list of entries cannot be read either.
    const Method kMethods[] = {
        {"Deflate64", "-m0=Deflate64"},
        {"PPMd with BCJ", "-m0=PPMd -mf=BCJ"},
        {"encrypted data", "-pSecret"},
        {"encrypted names", "-pSecret -mhe=on"},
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
        // SetUp has already written a working engine here, so the "missing" case needs it removed.
        fs::remove(engine_path_);
        if (!c.contents.empty()) testsupport::WriteFile(engine_path_, c.contents);
        // No package was ever packed in this test. The expected message can still be demanded
        // because Extract() loads the engine before it touches the package.
        const std::string result = Extract();
        EXPECT_NE(std::string::npos, result.find("error: Cannot load the archive engine"))
            << result;
    }
}

// 7z attributes: the low 16 bits are Windows attributes; 0x8000 says the high
// 16 bits hold a Unix mode, kind included. 7zz always writes a Unix mode, so
// the fixtures below rewrite the attribute words of a plain (-mhc=off) header
// and then the two header checksums.
constexpr std::uint32_t kWinDirectory = 0x10;
constexpr std::uint32_t kWinArchive = 0x20;
constexpr std::uint32_t kUnixMode = 0x8000;

// Bitwise CRC-32 in its reflected form, the checksum 7z headers use; "123456789" gives 0xCBF43926.
// The inner expression 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so
// the polynomial is applied without a branch. The range must lie within b.
std::uint32_t Crc32(const std::string& b, std::size_t from, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < from + n; ++i) {
        crc ^= static_cast<unsigned char>(b[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Reads up to 8 bytes, lowest first, by starting from the highest. The bytes 20 01 00 00 make v go
// 0, 0, 1, 0x120. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over
// the rest.
std::uint64_t Le(const std::string& b, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// The reverse of Le() for four bytes: 0x120 is stored as 20 01 00 00.
void PutLe32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// Replaces the attribute word of each of the archive's `entries` entries by
// `change(word)`.
void RewriteAttributes(const fs::path& pkg, std::size_t entries,
                       const std::function<std::uint32_t(std::uint32_t)>& change) {
    std::string b = testsupport::ReadFile(pkg);
    ASSERT_GE(b.size(), 32u);
    // The fixed start header is 32 bytes long. It holds the main header's offset at 12, counted
    // from the end of those 32 bytes, its size at 20 and its checksum at 28.
    const std::size_t header = 32 + Le(b, 12, 8);
    const std::size_t size = Le(b, 20, 8);
    // 7z writes a number below 0x80 as a single byte, and the pattern below assumes that form. The
    // limit is 31 entries: 4 * 31 + 2 = 126 fits, 4 * 32 + 2 = 130 does not.
    ASSERT_LT(4 * entries + 2, 0x80u);
    // Property 0x15 (attributes), its size, all defined, not external.
    const std::string property{0x15, static_cast<char>(4 * entries + 2), 1, 0};
    // For 5 entries the pattern is 15 16 01 00, as 4 * 5 + 2 = 22 = 0x16. The search begins at the
    // main header so that packed data cannot match. A compressed header would not show the
    // pattern, which is why callers pack with -mhc=off.
    const std::size_t at = b.find(property, header);
    ASSERT_NE(std::string::npos, at) << "no plain attribute property";
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t word = at + property.size() + 4 * i;
        PutLe32(b, word, change(static_cast<std::uint32_t>(Le(b, word, 4))));
    }
    // This order matters: the checksum stored at 28 is itself among bytes 12 to 31, which the
    // checksum at 8 covers. Computed the other way round, the start header would no longer verify.
    PutLe32(b, 28, Crc32(b, header, size));
    PutLe32(b, 8, Crc32(b, 12, 20));
    testsupport::WriteFile(pkg, b);
}

// The mode goes into the high half and the flag says it is there. A FIFO with 0644 is 0x11A4,
// which gives 0x11A48020.
std::uint32_t WithUnixMode(std::uint32_t mode) { return kUnixMode | kWinArchive | (mode << 16); }

// What the tree holds, by relative path: kind and permission bits.
std::map<std::string, std::string> Modes(const fs::path& root) {
    std::map<std::string, std::string> modes;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        EXPECT_EQ(0, lstat(e.path().c_str(), &st)) << e.path();
        char text[16];
        // The mask 07777 keeps the setuid, setgid and sticky bits, so one that survived extraction
        // would show up, as "-4755" instead of "-0755". Anything that is not a directory prints as
        // "-", links included.
        std::snprintf(text, sizeof text, "%c%04o", S_ISDIR(st.st_mode) ? 'd' : '-',
                      static_cast<unsigned>(st.st_mode & 07777));
        modes[fs::relative(e.path(), root).string()] = text;
    }
    return modes;
}

TEST_F(EngineExtract, OnlyFilesFoldersAndLinksAreCreated) {
    const struct {
        const char* kind;
        // Kind and permission bits together, as in st_mode. The "unknown" case has the permissions
        // alone, so its kind bits are zero.
        std::uint32_t mode;
    } kCases[] = {{"FIFO", S_IFIFO | 0644},
                  {"character device", S_IFCHR | 0644},
                  {"block device", S_IFBLK | 0644},
                  {"socket", S_IFSOCK | 0644},
                  {"unknown", 0644}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        fs::remove_all(src_);
        fs::remove_all(game_);
        fs::remove(pkg_);
        fs::create_directories(src_);
        // Named like the engine: a FIFO there would hang every later load.
        testsupport::WriteFile(src_ / "7za.dll", "");
        Pack("-mhc=off", "7za.dll");
        // The old word is ignored: 7zz packed an ordinary file, and this turns its entry into the
        // special kind without such a file having to exist on disk.
        RewriteAttributes(pkg_, 1, [&](std::uint32_t) { return WithUnixMode(c.mode); });
        const std::string result = Extract();
        EXPECT_NE(std::string::npos,
                  result.find(std::string("Refused entry of kind ") + c.kind + " "))
            << result;
        // Refused before anything is written: not even the game directory.
        EXPECT_FALSE(fs::exists(game_));
    }
}

// Permission bits below a umask, for a package made on Unix and for one with
// Windows attributes only.
TEST_F(EngineExtract, PermissionsFollowTheUmaskAndNothingIsWritableByOthers) {
    fs::create_directories(src_ / "bin");
    fs::create_directories(src_ / "shared");
    testsupport::WriteFile(src_ / "qor.exe", "#!/bin/sh\n");
    testsupport::WriteFile(src_ / "bin/suid", "#!/bin/sh\n");
    testsupport::WriteFile(src_ / "data.txt", "data\n");
    // The modes are set explicitly after creation, so the umask the test itself runs under does
    // not alter what goes into the package.
    fs::permissions(src_ / "qor.exe", fs::perms::all);
    fs::permissions(src_ / "bin/suid", static_cast<fs::perms>(06777));
    fs::permissions(src_ / "data.txt", static_cast<fs::perms>(0666));
    fs::permissions(src_ / "bin", fs::perms::all);
    fs::permissions(src_ / "shared", static_cast<fs::perms>(01777));
    Pack("-mhc=off");
    const fs::path unix_pkg = dir_.path() / "unix.7z";
    const fs::path windows_pkg = dir_.path() / "windows.7z";
    fs::copy_file(pkg_, unix_pkg);
    fs::copy_file(pkg_, windows_pkg);
    // Keeping one Windows bit drops both the mode and the flag announcing it. Nothing then records
    // that qor.exe was executable, which is why the Windows cases expect 0644 for it. The 5
    // entries are the two folders and three files made above.
    RewriteAttributes(windows_pkg, 5, [](std::uint32_t attr) {
        return (attr & kWinDirectory) != 0 ? kWinDirectory : kWinArchive;
    });

    // The umask can take bits away, but loosening it does not grant write access to others. With
    // umask 002, mode 0777 would become 0775, yet 0755 is expected because group write is removed
    // too. The setuid and setgid bits of 06777 and the sticky bit of 01777 also go. With 077 the
    // same file ends at 0700.
    const struct {
        const char* name;
        const fs::path* package;
        mode_t umask;
        std::map<std::string, std::string> expected;
    } kCases[] = {
        {"unix, umask 022",
         &unix_pkg,
         022,
         {{"bin", "d0755"},
          {"bin/suid", "-0755"},
          {"data.txt", "-0644"},
          {"qor.exe", "-0755"},
          {"shared", "d0755"}}},
        {"unix, umask 002",
         &unix_pkg,
         002,
         {{"bin", "d0755"},
          {"bin/suid", "-0755"},
          {"data.txt", "-0644"},
          {"qor.exe", "-0755"},
          {"shared", "d0755"}}},
        {"unix, umask 077",
         &unix_pkg,
         077,
         {{"bin", "d0700"},
          {"bin/suid", "-0700"},
          {"data.txt", "-0600"},
          {"qor.exe", "-0700"},
          {"shared", "d0700"}}},
        {"windows, umask 002",
         &windows_pkg,
         002,
         {{"bin", "d0755"},
          {"bin/suid", "-0644"},
          {"data.txt", "-0644"},
          {"qor.exe", "-0644"},
          {"shared", "d0755"}}},
        {"windows, umask 077",
         &windows_pkg,
         077,
         {{"bin", "d0700"},
          {"bin/suid", "-0600"},
          {"data.txt", "-0600"},
          {"qor.exe", "-0600"},
          {"shared", "d0700"}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(game_);
        // Extract() reads pkg_, so each case's package is copied over it.
        fs::copy_file(*c.package, pkg_, fs::copy_options::overwrite_existing);
        // The umask belongs to the whole process. It is restored right after the extraction,
        // before the assertion that may return from the test.
        const mode_t saved = umask(c.umask);
        const std::string result = Extract();
        umask(saved);
        ASSERT_EQ("", result);
        EXPECT_EQ(c.expected, Modes(game_));
        // The game directory itself, created by the extraction.
        struct stat st;
        ASSERT_EQ(0, stat(game_.c_str(), &st));
        EXPECT_EQ(0u, st.st_mode & 022);
    }
}

TEST_F(EngineExtract, EntriesThatWouldReplaceProtectedFilesAreRefused) {
    // The game directory holds the launcher's own files, as "./qor" does.
    game_ = dir_.path() / "qor";
    const std::string engine_bytes = testsupport::ReadFile(engine_path_);
    fs::create_directories(game_ / "logs");
    const std::vector<std::string> protect = {engine_path_.string(), "qor/logs",
                                              (dir_.path() / "KRNLaunch.lock").string()};
    const struct {
        const char* entry;
        // The refused names include "./7za.dll", a different spelling of the same path. The
        // accepted ones show that whole path components are compared: "logsbook" merely begins
        // like "logs", and "data/7za.dll" has the engine's file name in another folder.
        bool refused;
    } kCases[] = {
        {"7za.dll", true},      {"./7za.dll", true}, {"logs/forged.log", true}, {"logs", true},
        {"7za.dll.txt", false}, {"logsbook", false}, {"data/7za.dll", false},
    };
    // The working directory is shared by all tests in the process. The loop uses EXPECT checks,
    // which do not return, so the restore after it is reached when one fails.
    const fs::path saved_cwd = fs::current_path();
    fs::current_path(dir_.path());  // relative protected paths start here
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.entry);
        fs::remove_all(src_);
        fs::remove(pkg_);
        fs::create_directories(src_);
        testsupport::WriteFile(src_ / "a.txt", "a\n");
        testsupport::WriteFile(src_ / "x", "replaced\n");
        // The harmless a.txt goes in beside the entry under test. On a refusal the whole directory
        // must be unchanged, so a.txt must not have been written either.
        Pack("", "a.txt x");
        Rename("x", c.entry);
        const auto before = Describe(dir_.path());
        const std::string result = Extract(protect);
        if (c.refused) {
            EXPECT_NE(std::string::npos, result.find("Refused entry that would replace")) << result;
            EXPECT_EQ(before, Describe(dir_.path()));
        } else {
            EXPECT_EQ("", result);
            EXPECT_EQ("replaced\n", testsupport::ReadFile(game_ / c.entry));
        }
        EXPECT_EQ(engine_bytes, testsupport::ReadFile(engine_path_));
    }
    fs::current_path(saved_cwd);
}

// A link may not lead to a protected path nor to a folder that holds one,
// whether its name says so or a link already on disk makes it so; nor may
// anything but a folder take the place of such a folder. The target
// directory here is the install directory, as a package with path "." has it.
TEST_F(EngineExtract, LinksToProtectedFilesAreRefused) {
    const struct {
        const char* name;
        const char* target;
        // Part of the expected error text. The two links without one lead to an unprotected
        // neighbour of the engine and to a target that need not exist.
        const char* refusal;  // nullptr: extracted
    } kCases[] = {
        {"qor/evil.7z", "7za.dll", "Refused symbolic link to the launcher's own"},
        {"qor/poly.7z", "../KRNLaunch", "Refused symbolic link to the launcher's own"},
        {"qor/deep/x", "../logs/forged.log", "Refused symbolic link to the launcher's own"},
        {"d/x", "../qor", "Refused symbolic link to the launcher's own"},
        {"via", "old/7za.dll", "Refused symbolic link to the launcher's own"},
        {"qor", "elsewhere", "Refused entry that would replace"},
        {"qor/game.so", "7za.dll.txt", nullptr},
        {"lib/a", "../data/b", nullptr},
    };
    int n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case gets a game directory of its own, case1, case2 and so on, so links created by
        // one case cannot change how the next one resolves.
        game_ = dir_.path() / ("case" + std::to_string(++n));
        fs::create_directories(game_ / "qor/logs");
        testsupport::WriteFile(game_ / "qor/7za.dll", "engine");
        testsupport::WriteFile(game_ / "KRNLaunch", "launcher");
        // This is the link already on disk: a package link to "old/7za.dll" names nothing
        // protected, but through "old" it reaches qor/7za.dll.
        fs::create_directory_symlink("qor", game_ / "old");
        fs::remove_all(src_);
        fs::remove(pkg_);
        // Just the parent is created, because the last component of the name, "qor" included, is
        // to be the link itself.
        fs::create_directories((src_ / c.name).parent_path());
        testsupport::WriteFile(src_ / "a.txt", "a\n");
        fs::create_symlink(c.target, src_ / c.name);
        Pack("", std::string("a.txt ") + c.name);
        const auto before = Describe(game_);
        const std::string result =
            Extract({(game_ / "qor/7za.dll").string(), (game_ / "qor/logs").string(),
                     (game_ / "KRNLaunch").string()});
        if (c.refusal != nullptr) {
            EXPECT_NE(std::string::npos, result.find(c.refusal)) << result;
            EXPECT_EQ(before, Describe(game_));
        } else {
            EXPECT_EQ("", result);
            // An accepted link keeps its target text exactly as packed.
            EXPECT_EQ(c.target, fs::read_symlink(game_ / c.name).string());
        }
    }
}

TEST_F(EngineExtract, HeldBackFileAppearsOnlyAfterACompleteExtraction) {
    const std::string big = Bytes(200000, 6, false);
    const struct {
        const char* name;
        bool damaged;
    } kCases[] = {{"damaged after the game file", true}, {"whole", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(src_);
        fs::remove_all(game_);
        fs::remove(pkg_);
        fs::create_directories(src_);
        testsupport::WriteFile(src_ / "qor.exe", "game\n");
        testsupport::WriteFile(src_ / "big.bin", big);
        // qor.exe comes first in the archive, big.bin after it.
        Pack("-m0=Copy", "qor.exe");
        Pack("-m0=Copy", "big.bin");
        // The package is about 200 KB of stored data with the 5 bytes of qor.exe at its front, so
        // the middle lies in big.bin. The game file itself unpacks without error before the damage
        // is met.
        if (c.damaged) FlipByte(pkg_, fs::file_size(pkg_) / 2);
        const std::string result = Extract({}, "qor.exe");
        EXPECT_EQ(c.damaged, !result.empty()) << result;
        // In the damaged case qor.exe was intact, yet it must not appear, because a later entry
        // failed.
        EXPECT_EQ(!c.damaged, fs::exists(game_ / "qor.exe"));
        EXPECT_FALSE(fs::exists(game_ / "qor.exe.incomplete"));
    }
}

// Runs `body` in a child process and gives what it returned.
std::string InChild(const std::function<std::string()>& body) {
    // Limits, mounts and signal settings made by the body stay in the child; its text comes back
    // through a pipe. "\x02" reports a pipe that could not be made and differs from the "\x01"
    // that OnSmallFileSystem uses.
    int out[2];
    if (pipe(out) != 0) return "\x02";
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        const std::string result = body();
        const ssize_t n = write(out[1], result.data(), result.size());
        // _exit skips destructors and exit handlers, so the child neither deletes the temporary
        // directory the parent is still using nor prints buffered test output a second time.
        _exit(n == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    // The parent must close its copy of the writing end, or read() would wait forever for an end
    // of file.
    close(out[1]);
    std::string result;
    char buf[4096];
    // The pipe is emptied before waiting. A child with more text than the pipe can hold would
    // block in write(), and waiting for it first would hang both.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) result.append(buf, n);
    close(out[0]);
    waitpid(child, nullptr, 0);
    return result;
}

// Runs `body` in a child process with a private mount namespace and a tmpfs
// of `size` mounted on `where`; gives what the body returned, or nothing when
// mounting is not permitted here.
std::optional<std::string> OnSmallFileSystem(const fs::path& where, const std::string& size,
                                             const std::function<std::string()>& body) {
    const std::string result = InChild([&] {
        // The order is essential: the new namespace comes first, then the recursive switch to
        // private, which stops mounts from spreading back to the parent's namespace. Only then is
        // the tmpfs mounted. It disappears with the child, so the body must gather everything the
        // test wants to know about it.
        if (unshare(CLONE_NEWNS) == 0 &&
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mount("tmpfs", where.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0) {
            return body();
        }
        return std::string("\x01");  // cannot mount
    });
    if (result == "\x01") return std::nullopt;
    return result;
}

// File data is written on a thread of its own while the next blocks are
// decoded; a failed write still fails the entry and removes what it wrote, and
// the held-back file never appears. The file is larger than the queue between
// the two threads.
TEST_F(EngineExtract, FailedWriteFailsTheEntryAndLeavesNoPartialFile) {
    const std::string big = Bytes(7 * 1024 * 1024, 11, false);
    fs::create_directories(src_ / "data");
    testsupport::WriteFile(src_ / "qor.exe", "game\n");
    testsupport::WriteFile(src_ / "data/big.bin", big);
    testsupport::WriteFile(src_ / "data/small.txt", Bytes(3000, 12, true));
    Pack("-m0=LZMA2 -mx=1");
    const struct {
        const char* name;
        rlim_t file_size_limit;
        const char* error;
    } kCases[] = {
        {"every write succeeds", RLIM_INFINITY, ""},
        {"writes fail past 1 MiB", 1024 * 1024, "error: Cannot write data/big.bin: Write failed"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(game_);
        // The limit is set in the child, after the package has been built, so neither packing nor
        // later tests are affected. By default SIGXFSZ would end the process at the limit, before
        // the engine could see a failed write.
        const std::string result = InChild([&] {
            // The file size limit makes write() fail with EFBIG, as a full disk would.
            signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = {c.file_size_limit, c.file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
            return Extract({}, "qor.exe");
        });
        // The exact comparison also catches "no limit", the text for a limit that could not be
        // set.
        EXPECT_EQ(c.error, result);
        const bool ok = std::string(c.error).empty();
        EXPECT_EQ(ok, fs::exists(game_ / "qor.exe"));
        EXPECT_FALSE(fs::exists(game_ / "qor.exe.incomplete"));
        EXPECT_EQ(ok, fs::exists(game_ / "data/big.bin"));
        if (ok) {
            EXPECT_EQ(big, testsupport::ReadFile(game_ / "data/big.bin"));
        }
    }
}

TEST_F(EngineExtract, TooLittleFreeSpaceIsToldBeforeAnythingIsWritten) {
    const struct {
        const char* name;
        // The file system has 1048576 bytes. Replacing needs 716800 bytes for the new file while
        // the old one holds 716800; together that is 1433600, so the case passes only if the old
        // file's space is counted as available.
        std::size_t package_bytes;
        std::size_t already_there;  // bytes of big.bin in the game directory before
        bool fits;
    } kCases[] = {
        {"too big", 2 * 1024 * 1024, 0, false},
        {"fits", 512 * 1024, 0, true},
        // The file it replaces frees its space.
        {"replaces a file of the same size", 700 * 1024, 700 * 1024, true},
    };
    // The directory must exist before the child mounts on it. What the child writes goes to its
    // tmpfs, so this one stays empty between cases.
    fs::create_directories(game_);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(src_);
        fs::remove(pkg_);
        fs::create_directories(src_);
        testsupport::WriteFile(src_ / "qor.exe", "game\n");
        testsupport::WriteFile(src_ / "big.bin", Bytes(c.package_bytes, 7, false));
        Pack("");
        const std::optional<std::string> result = OnSmallFileSystem(game_, "1m", [&] {
            if (c.already_there > 0) {
                testsupport::WriteFile(game_ / "big.bin", std::string(c.already_there, 'o'));
            }
            // The bar separates the error text from the file listing. After a success the text is
            // empty and the bar is at position 0, which is what the check below looks for.
            std::string text = Extract({}, "qor.exe") + "|";
            for (const auto& e : fs::directory_iterator(game_))
                text += e.path().filename().string() + " ";
            return text;
        });
        if (!result)
            GTEST_SKIP() << "mounting a tmpfs in a private mount namespace is not permitted";
        if (c.fits) {
            EXPECT_EQ(0u, result->find("|")) << *result;
            EXPECT_NE(std::string::npos, result->find("qor.exe")) << *result;
        } else {
            // The 5 bytes are "game\n" in qor.exe, so the too-big case reports 2097152 + 5 =
            // 2097157 bytes. Nothing follows the bar, which shows that the directory was still
            // empty after the refusal.
            const std::string expected =
                "error: Not enough free space in " + game_.string() + ": the archive unpacks to " +
                std::to_string(c.package_bytes + 5) + " bytes, 1048576 bytes are free|";
            EXPECT_EQ(expected, *result);
        }
    }
}

}  // namespace
