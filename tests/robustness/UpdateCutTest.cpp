// The real launcher killed at any moment of a game update: during the
// download, during the unpack and while the new version takes its place.
// After every cut the game directory holds a whole old or a whole new
// version (once the next start has looked at it), and the next start ends
// with the new one. No timing is asserted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "app/GameSwitch.h"
#include "tests/support/LauncherRig.h"

namespace robustness {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using testsupport::Count;
using testsupport::LauncherRig;
using testsupport::WaitUntil;
using Tree = std::map<std::string, std::string>;

// Many small files, so that the unpack and the switch take a while; version
// 2 changes every one, drops some and its package is the larger, so that
// version 1's package on disk could pass for a partial download of it.
Tree Version(int version) {
    Tree tree;
    tree["qor.exe"] = "#!/bin/sh\necho version " + std::to_string(version) + "\n";
    for (int i = 0; i < 3000; ++i) {
        if (version == 2 && i % 10 == 0) continue;
        tree["data/d" + std::to_string(i % 30) + "/f" + std::to_string(i)] =
            "v" + std::to_string(version) + " " + std::to_string(i) + std::string(i % 200, 'x');
    }
    // Bytes that do not compress: version 2's package takes a while to
    // download, and is the larger.
    std::mt19937 rng(static_cast<unsigned>(version));
    std::string noise((version == 1 ? 1 : 4) << 20, '\0');
    for (char& b : noise) b = static_cast<char>(rng());
    tree["data/noise.bin"] = noise;
    return tree;
}

// A game of two files, version 2 as large as version 1.
Tree SmallVersion(int version) {
    std::mt19937 rng(static_cast<unsigned>(version + 10));
    std::string noise(3 << 20, '\0');
    for (char& b : noise) b = static_cast<char>(rng());
    return {{"qor.exe", "#!/bin/sh\necho version " + std::to_string(version) + "\n"},
            {"data/noise.bin", noise}};
}

std::string Pack(LauncherRig& rig, int version, const Tree& tree) {
    const fs::path src = rig.dir() / ("v" + std::to_string(version));
    fs::remove_all(src);
    for (const auto& [name, bytes] : tree) {
        fs::create_directories((src / name).parent_path());
        testsupport::WriteFile(src / name, bytes);
    }
    const std::string file = "v" + std::to_string(version) + ".7z";
    const fs::path out = rig.dir() / "package" / file;
    fs::remove(out);
    EXPECT_EQ(0, testsupport::Run("cd " + testsupport::ShellQuote(src.string()) +
                                  " && 7zz a -mmt=2 -ms=1m " +
                                  testsupport::ShellQuote(out.string()) + " . >/dev/null"));
    return file;
}

std::string Members(LauncherRig& rig, const std::string& file, int version) {
    const fs::path served = rig.dir() / "package" / file;
    return R"("version": ")" + std::to_string(version) + R"(", "size": )" +
           std::to_string(fs::file_size(served)) + R"(, "sha256": ")" +
           testsupport::Sha256Sum(served) + R"(")";
}

// The game files below `root` (./qor), the launcher's own aside.
Tree Game(const LauncherRig& rig, const fs::path& under = "qor") {
    Tree tree;
    const fs::path root = rig.install() / under;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).generic_string();
        if (rel.starts_with("logs") || rel.starts_with("release") || rel == "7za.dll" ||
            rel == "qor.7z" || e.is_directory()) {
            continue;
        }
        tree[rel] = testsupport::ReadFile(e.path());
    }
    return tree;
}

// Runs the launcher until its package work is over.
::testing::AssertionResult RunToTheEnd(LauncherRig& rig, const std::string& name) {
    const std::size_t before = Count(rig.Log(), "7z decode end2");
    auto run = rig.Start(name);
    const bool done =
        WaitUntil([&] { return Count(rig.Log(), "7z decode end2") > before; }, seconds(120));
    run->Kill();
    run->Wait();
    if (!done) return ::testing::AssertionFailure() << rig.Output(name) << rig.Log();
    return ::testing::AssertionSuccess();
}

TEST(UpdateCutTest, EveryCutLeavesAWholeVersionAndTheNextStartUpdates) {
    LauncherRig rig;
    ASSERT_TRUE(rig.ok());
    const std::string v1 = Pack(rig, 1, Version(1));
    const std::string v2 = Pack(rig, 2, Version(2));
    const Tree old = Version(1);
    const Tree next = Version(2);
    struct Case {
        const char* what;
        const char* query;  // for the package address
        std::function<bool()> reached;
    };
    const fs::path game = rig.install() / "qor";
    // The requests for version 2's package so far.
    const auto requestsOfV2 = [&] {
        std::vector<std::string> found;
        for (const std::string& line : rig.PackageRequests()) {
            if (line.find("/package/" + v2) != std::string::npos) found.push_back(line);
        }
        return found;
    };
    std::size_t seen = 0;
    const Case cases[] = {
        {"during the download", "?rate=100000",
         [&] {
             std::error_code e;
             const auto size = fs::file_size(game / "qor.7z", e);
             return requestsOfV2().size() > seen && !e && size > 64 * 1024 &&
                    size < fs::file_size(rig.dir() / "package" / v2);
         }},
        {"during the unpack", "",
         [&] {
             std::error_code e;
             return fs::exists(game / "data/d5/f5.krn-new", e);
         }},
        {"while the new version takes its place", "",
         [&] {
             std::error_code e;
             return fs::exists(game / "release/switch.json", e);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Version 1 installed through the launcher.
        ASSERT_TRUE(rig.StartConfigServer("/package/" + v1, "./qor", Members(rig, v1, 1)));
        ASSERT_TRUE(RunToTheEnd(rig, "install"));
        ASSERT_EQ(old, Game(rig));

        // The update, killed at the moment the case names (watched closely:
        // the switch takes a moment only).
        seen = requestsOfV2().size();
        ASSERT_TRUE(
            rig.StartConfigServer("/package/" + v2 + c.query, "./qor", Members(rig, v2, 2)));
        auto cut = rig.Start("cut");
        const auto limit = std::chrono::steady_clock::now() + seconds(120);
        bool reached = false;
        while (!(reached = c.reached()) && cut->Running() &&
               std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        cut->Kill();
        cut->Wait();
        ASSERT_TRUE(reached) << rig.Output("cut") << rig.Log();
        // Version 1's package was no partial download of version 2's.
        const std::vector<std::string> cutRequests = requestsOfV2();
        ASSERT_GT(cutRequests.size(), seen);
        EXPECT_EQ(std::string::npos, cutRequests[seen].find("range=")) << cutRequests[seen];
        seen = cutRequests.size();

        // What the next start finds, once it has finished or undone what
        // the cut left: one whole version.
        const fs::path saved = fs::current_path();
        fs::current_path(rig.install());
        const std::string recovered = RecoverInterruptedUpdate("./qor");
        fs::current_path(saved);
        ::testing::Test::RecordProperty(c.what, recovered);
        const Tree found = Game(rig);
        EXPECT_TRUE(found == old || found == next) << found.size() << " files";

        // The next start ends with version 2.
        ASSERT_TRUE(rig.StartConfigServer("/package/" + v2, "./qor", Members(rig, v2, 2)));
        ASSERT_TRUE(RunToTheEnd(rig, "after"));
        EXPECT_EQ(next, Game(rig)) << rig.Log();
        if (c.query[0] != '\0') {
            // Cut during the download: the next start continues it.
            const std::vector<std::string> after = requestsOfV2();
            ASSERT_EQ(seen + 1, after.size()) << testing::PrintToString(after);
            EXPECT_NE(std::string::npos, after[seen].find("range=bytes=")) << after[seen];
        }

        // Back to nothing installed for the next case.
        for (const auto& e : fs::directory_iterator(game)) {
            const std::string name = e.path().filename().string();
            if (name != "7za.dll" && name != "logs") fs::remove_all(e.path());
        }
    }
}

// A disk too full for the new version beside the old one: the update stops
// before anything is switched and the old version stays whole, with its
// record.
TEST(UpdateCutTest, ADiskTooFullForTheNewVersionKeepsTheOld) {
    if (!testsupport::CanMountPrivately()) {
        GTEST_SKIP() << "mounting a tmpfs in a private mount namespace is not permitted here";
    }
    LauncherRig rig;
    ASSERT_TRUE(rig.ok());
    const std::string v1 = Pack(rig, 1, SmallVersion(1));
    const std::string v2 = Pack(rig, 2, SmallVersion(2));
    ASSERT_TRUE(rig.StartConfigServer("/package/" + v1, "./game", Members(rig, v1, 1)));
    ASSERT_TRUE(RunToTheEnd(rig, "install"));
    ASSERT_EQ(SmallVersion(1), Game(rig, "game"));

    // The game directory on a file system with room for one version (what
    // is installed, copied in), not for two; what it holds when the launcher
    // has ended is copied out.
    const fs::path saved = rig.dir() / "saved-game";
    const fs::path after = rig.dir() / "after-game";
    fs::copy(rig.install() / "game", saved, fs::copy_options::recursive);
    const auto quote = [](const fs::path& p) { return testsupport::ShellQuote(p.string()); };
    const fs::path game = rig.install() / "game";
    const std::string script = "mount -t tmpfs -o size=5m tmpfs " + quote(game) + " && cp -a " +
                               quote(saved) + "/. " + quote(game) + " && \"$0\"; mkdir -p " +
                               quote(after) + " && cp -a " + quote(game) + "/. " + quote(after);
    ASSERT_TRUE(rig.StartConfigServer("/package/" + v2, "./game", Members(rig, v2, 2)));
    auto run = rig.Start("full", script);
    ASSERT_TRUE(WaitUntil([&] { return rig.WindowTitled("提示") || !run->Running(); }, seconds(90)))
        << rig.Output("full") << rig.Log();
    ASSERT_TRUE(rig.DismissWarningBox()) << rig.Output("full");
    EXPECT_EQ(rig.CloseWithButton(*run, seconds(60)), 0) << rig.Output("full");
    const std::string log = rig.Output("full");
    EXPECT_NE(std::string::npos, log.find("Not enough free space in ./game")) << log;
    EXPECT_EQ(0u, Count(log, "7z decode end2")) << log;
    EXPECT_EQ(SmallVersion(1), Game(rig, "../after-game")) << "the old version, whole";
    EXPECT_NE(std::string::npos, testsupport::ReadFile(rig.install() / "qor/release/installed.json")
                                     .find("\"version\": \"1\""));
}

}  // namespace
}  // namespace robustness
