// Game updates through the package worker: a real HTTP server on 127.0.0.1
// serves 7z packages made by 7zz, the real engine stages them beside the
// installed version, the switch puts them in place. Every failure leaves the
// installed version whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "app/DownloadConfig.h"
#include "app/GameState.h"
#include "app/Install.h"
#include "app/InstalledRecord.h"
#include "app/PackageWorker.h"
#include "app/ProgressFeed.h"
#include "app/UpdateDecision.h"
#include "net/DownloadEngine.h"
#include "tests/integration/InstallLog.h"
#include "tests/integration/WorkerRig.h"
#include "tests/support/TestSupport.h"
#include "util/Resources.h"

namespace fs = std::filesystem;

namespace {

using workerrig::FileServer;
using workerrig::Recorder;
using Tree = std::map<std::string, std::string>;

// Compared whole with the entries of Recorder::boxes; each failed update has to show exactly this
// one box.
const std::wstring kErrorBox = L"提示|下载出错请重新打开";

void Put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    testsupport::WriteFile(path, bytes);
}

// Each test has its own install folder, which is also the working directory, and its own folder of
// served packages. A test publishes a version, which rewrites config_, calls Run() to do what a
// launcher start does, then compares Game(), RecordedVersion() and the recorded boxes and texts.
// Publishing again and running again in the same fixture is an update of what the run before left
// on disk.
class Update : public ::testing::Test {
protected:
    void SetUp() override {
        saved_cwd_ = fs::current_path();
        install_ = dir_.path() / "install";
        served_ = dir_.path() / "served";
        fs::create_directories(install_ / "qor");
        fs::create_directories(served_);
        // The package path and the install path in the configuration are relative (./qor), so the
        // working directory has to be the install folder before any of them is used.
        fs::current_path(install_);
        ASSERT_TRUE(WriteResourceToFile(kEnginePathWide, 141, AppResourceModule(), L"DLL"));
        config_.m_strPackagePath = "./qor/game.7z";
        config_.m_strPath = "./qor";
        // A file named here, or below a folder named here, is installed when it is missing but not
        // overwritten when present: version 2 brings saves/slot2 and leaves slot1 as it was.
        config_.m_vKeep = {"settings.ini", "saves/"};
        // The served folder must exist by now. The requests file is the one behind
        // server_->Requests(), from which BytesSent reads what was downloaded.
        server_.emplace(served_, dir_.path() / "requests.txt");
    }
    // The working directory belongs to the whole process. It is put back before the members are
    // destroyed, so that the next test does not start inside this one's temporary folder.
    void TearDown() override { fs::current_path(saved_cwd_); }

    // Packs `tree` with 7zz as the version `version` and points the
    // configuration at it.
    void Publish(const std::string& version, const Tree& tree) {
        const fs::path src = Source(version, tree);
        const std::string file = "game-" + version + ".7z";
        // Packing "." from inside the source folder makes the member names relative to the game's
        // root, so they unpack straight into ./qor.
        ASSERT_EQ(0, testsupport::Run(
                         "cd " + testsupport::ShellQuote(src.string()) + " && 7zz a -mmt=2 " +
                         testsupport::ShellQuote((served_ / file).string()) + " . >/dev/null"));
        // Comes last, since Point reads the size and the digest from the finished archive.
        Point(version, file);
    }
    // Writes `tree` into src-<version> and returns that folder. The folder is emptied first,
    // because tests publish the same version again with other files and leftovers would end up in
    // the package. It stays afterwards: PublishPatch reads it as the new version's tree.
    fs::path Source(const std::string& version, const Tree& tree) {
        const fs::path src = dir_.path() / ("src-" + version);
        fs::remove_all(src);
        fs::create_directories(src);
        for (const auto& [name, bytes] : tree) Put(src / name, bytes);
        // "7zz a" adds to an archive that already exists, so an earlier package of this version
        // would otherwise keep its old members.
        fs::remove(served_ / ("game-" + version + ".7z"));
        return src;
    }
    static std::string Tool() {
        return testsupport::ShellQuote(
            (testsupport::BinaryDir() / "tools/publish/krn-publish").string());
    }
    // Makes `file` the package the configuration offers. Size and digest are taken from the served
    // file as it is now; a test that changes the file later has to set both again, or the download
    // fails its check. Patches already listed in m_vPatches stay.
    void Point(const std::string& version, const std::string& file) {
        config_.m_strVersion = version;
        config_.m_strGamePath = server_->Url(file);
        config_.m_nPackageSize = fs::file_size(served_ / file);
        config_.m_strPackageSha256 = testsupport::Sha256Sum(served_ / file);
    }

    // Packs `tree` with krn-publish as the version `version`.
    void PublishWithTool(const std::string& version, const Tree& tree) {
        const fs::path src = Source(version, tree);
        const std::string file = "game-" + version + ".7z";
        ASSERT_EQ(0, testsupport::Run(Tool() + " package --version " + version + " " +
                                      testsupport::ShellQuote(src.string()) + " " +
                                      testsupport::ShellQuote((served_ / file).string()) +
                                      " >/dev/null"));
        Point(version, file);
    }
    // A patch from `from` (the tree `old`) to the last published version.
    PackagePatch PublishPatch(const std::string& from, const Tree& old,
                              const std::string& version) {
        // The old tree goes to a folder of its own, such as src-1-old, so src-1 is untouched and a
        // test may pass a tree that differs from the one installed. The new tree is the
        // src-<version> folder left by the last publish, which therefore has to come first.
        const fs::path before = Source(from + "-old", old);
        const std::string file = "patch-" + from + "-" + version + ".7z";
        const std::string members = testsupport::Capture(
            Tool() + " patch --from-version " + from + " --version " + version + " " +
            testsupport::ShellQuote(before.string()) + " " +
            testsupport::ShellQuote((dir_.path() / ("src-" + version)).string()) + " " +
            testsupport::ShellQuote((served_ / file).string()));
        // The tool prints the patch's description as JSON, and position 0 means the output starts
        // with it. EXPECT is used because gtest's ASSERT macros cannot return from a function that
        // yields a value.
        EXPECT_EQ(0u, members.find("{\"from\":\"" + from + "\",\"size\":")) << members;
        return {from, server_->Url(file), fs::file_size(served_ / file),
                testsupport::Sha256Sum(served_ / file)};
    }

    // The worker and the progress feed beside it, as the launcher runs them.
    Recorder Run() {
        // A global that outlives a run; cleared here so that the check after the threads have
        // ended proves this run set it.
        g_bGameReady = false;
        DownloadEngine& engine = DownloadEngine::GetInstance();
        // A fresh launcher's counters: nothing downloaded yet.
        engine.Progress().received = 0;
        engine.Progress().expected = 0;
        Recorder r;
        // Both threads write to `r` by reference, so it may be returned only after both are
        // joined. The worker is joined first; the feed then has to end by itself, or the test
        // hangs here.
        std::thread feed([&] { ProgressThreadProc(r, engine); });
        std::thread([&] { RunPackageSequence(r, r, config_, engine); }).join();
        feed.join();
        EXPECT_TRUE(g_bGameReady);
        // Only a run that ends with this text must show a full bar; a failed update ends otherwise
        // and its bar is not checked.
        if (!r.texts.empty() && r.texts.back() == L"下载完成") {
            EXPECT_TRUE(r.BarFull()) << "under 下载完成 the bar stands at " << r.bar << " of "
                                     << r.barMinimum << ".." << r.barMaximum;
        }
        return r;
    }
    // Run() with the launcher's log switched on around it. `log` is replaced, not extended, so it
    // holds the lines of this run alone.
    Recorder RunLogged(std::vector<std::string>& log) {
        installtest::StartLog();
        Recorder r = Run();
        log = installtest::StopLogAndReadInfo(install_);
        return r;
    }

    // The game as the player sees it: every file below ./qor but the
    // launcher's own and the packages.
    Tree Game() const {
        // Maps each file's path relative to ./qor, with forward slashes, to its bytes. Staged or
        // moved-aside files that an update forgot show up as extra entries and fail the
        // comparison. Folders are not entries, so a test that cares about an empty folder has to
        // look for it itself.
        Tree tree;
        const fs::path root = install_ / "qor";
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            const std::string rel = fs::relative(e.path(), root).generic_string();
            // These are prefixes: "game.7z" also covers game.7z.patch, and a game file whose path
            // began with "logs" or "release" would be left out too. Test trees must avoid such
            // names.
            if (rel.starts_with("logs") || rel.starts_with("release") || rel == "7za.dll" ||
                rel.starts_with("game.7z") || e.is_directory()) {
                continue;
            }
            tree[rel] = testsupport::ReadFile(e.path());
        }
        return tree;
    }

    // Without a readable record the result carries the reason, so a failed comparison explains
    // itself. A reason left empty gives "(none: )".
    std::string RecordedVersion() const {
        std::string why;
        const std::optional<InstalledRecord> record = ReadInstalledRecord(why);
        return record ? record->version : "(none: " + why + ")";
    }

    // Declared first and so destroyed last, after the server that serves from a folder inside it.
    testsupport::TempDir dir_;
    fs::path saved_cwd_, install_, served_;
    // Optional because it can be built only in SetUp, once the served folder exists.
    std::optional<FileServer> server_;
    DownloadConfig config_;
};

// Compares whole lines; a line that merely contains the text does not count.
bool HasLine(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

// Against version 2 this tree has files that change (qor.exe, data/a.txt), files that disappear
// (data/gone.txt, data/old/only.txt) and files the player owns once they are installed
// (settings.ini, saves/slot1).
const Tree kVersion1 = {{"qor.exe", "game 1"},       {"data/a.txt", "a 1"},
                        {"data/gone.txt", "gone"},   {"data/old/only.txt", "old"},
                        {"settings.ini", "default"}, {"saves/slot1", "empty slot"}};
// New here are data/new.txt and saves/slot2. The kept files have other contents than in version 1,
// so overwriting one of them would be noticed.
const Tree kVersion2 = {{"qor.exe", "game 2"},           {"data/a.txt", "a 2"},
                        {"data/new.txt", "new"},         {"settings.ini", "default 2"},
                        {"saves/slot1", "empty slot 2"}, {"saves/slot2", "empty slot 2"}};

TEST_F(Update, NewVersionReplacesTheOldDropsItsFilesAndLeavesThePlayersOwn) {
    Publish("1", kVersion1);
    Recorder first = Run();
    EXPECT_TRUE(first.boxes.empty());
    EXPECT_EQ(kVersion1, Game());
    EXPECT_EQ("1", RecordedVersion());
    EXPECT_FALSE(DecidePackageWork(config_).run) << "installed and whole";

    // The player's settings, save and screenshot.
    Put(install_ / "qor/settings.ini", "mine");
    Put(install_ / "qor/saves/slot1", "my save");
    // In neither version's package, so the update has no claim on it and must leave it alone.
    Put(install_ / "qor/screenshots/1.png", "picture");
    Publish("2", kVersion2);
    std::vector<std::string> log;
    const Recorder second = RunLogged(log);
    EXPECT_TRUE(second.boxes.empty());
    EXPECT_EQ((std::vector<std::wstring>{L"正在安装...", L"下载完成"}), second.texts);
    Tree expected = kVersion2;
    expected["settings.ini"] = "mine";
    expected["saves/slot1"] = "my save";
    expected["screenshots/1.png"] = "picture";  // never the launcher's
    EXPECT_EQ(expected, Game()) << "no staged or moved-aside file is left";
    EXPECT_FALSE(fs::exists(install_ / "qor/data/old")) << "emptied folders go";
    EXPECT_TRUE(fs::exists(install_ / "qor/7za.dll"));
    EXPECT_EQ("2", RecordedVersion());
    EXPECT_TRUE(HasLine(log, "update: installed version 1, target version 2, full package"));
    // The 4 files are qor.exe, data/a.txt, data/new.txt and saves/slot2; settings.ini and
    // saves/slot1 exist already and are kept. The 2 removed are data/gone.txt and
    // data/old/only.txt.
    EXPECT_TRUE(HasLine(log, "update: version 2 in place, 4 files put in place, 2 files removed"));
    for (const char* line :
         {"download start", "download end", "7z decode start", "7z decode end", "7z decode end2"}) {
        EXPECT_TRUE(HasLine(log, line)) << line;
    }
}

TEST_F(Update, DamagedInstallIsRepairedFromThePackageOnDisk) {
    Publish("1", kVersion1);
    Run();
    Put(install_ / "qor/settings.ini", "mine");
    struct Case {
        const char* what;
        std::function<void(const fs::path& game)> damage;
    };
    // The second case writes "cut", 3 bytes, over "gone", 4 bytes, so the size alone gives the
    // damage away.
    const Case cases[] = {
        {"a file removed", [](const fs::path& g) { fs::remove(g / "data/a.txt"); }},
        {"a file of another size", [](const fs::path& g) { Put(g / "data/gone.txt", "cut"); }},
        {"the game removed", [](const fs::path& g) { fs::remove(g / "qor.exe"); }},
    };
    // The cases build on each other: each one damages the install that the repair before it
    // restored, while the configuration stays at version 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage(install_ / "qor");
        const PackageDecision decision = DecidePackageWork(config_);
        EXPECT_TRUE(decision.run);
        EXPECT_NE(std::string::npos, decision.what.find("repair")) << decision.what;
        const Recorder r = Run();
        EXPECT_TRUE(r.boxes.empty());
        Tree expected = kVersion1;
        // A repair follows the same rule as an update: a kept file that is present is not reset to
        // the package's contents.
        expected["settings.ini"] = "mine";
        EXPECT_EQ(expected, Game());
    }
}

TEST_F(Update, AGameInstalledBeforeRecordsIsUpdatedWithoutRemovingAnything) {
    Publish("1", kVersion1);
    // Without a version in the configuration the game is installed but no record is written.
    // Publish("2") sets a version again.
    config_.m_strVersion.reset();
    Run();  // the launcher without versions
    EXPECT_EQ("(none: )", RecordedVersion());
    Publish("2", kVersion2);
    std::vector<std::string> log;
    RunLogged(log);
    EXPECT_TRUE(HasLine(log, "update: installed version unknown, target version 2, full package"));
    Tree expected = kVersion2;
    expected["data/gone.txt"] = "gone";  // nobody knows whose it is
    expected["data/old/only.txt"] = "old";
    // The kept files come from the first install here. The rule asks only whether the file is
    // there, not whether a record lists it.
    expected["settings.ini"] = "default";
    expected["saves/slot1"] = "empty slot";
    EXPECT_EQ(expected, Game());
    EXPECT_EQ("2", RecordedVersion());
}

// Whatever goes wrong with the new version, the installed one stays whole
// and startable, and its record stays.
TEST_F(Update, FailedUpdatesLeaveTheInstalledVersionWhole) {
    Publish("1", kVersion1);
    Run();
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"a package that fails its check",
         [this] { config_.m_strPackageSha256 = std::string(64, '0'); }},
        {"a damaged package",
         [this] {
             // The end of the archive is cut off, then size and digest are taken anew. The
             // download thus passes its check and the failure comes only when the package is
             // unpacked.
             const fs::path file = served_ / "game-2.7z";
             fs::resize_file(file, fs::file_size(file) - 40);
             config_.m_nPackageSize = fs::file_size(file);
             config_.m_strPackageSha256 = testsupport::Sha256Sum(file);
         }},
        {"something of the player's where a file is moved aside",
         [this] { Put(install_ / "qor/data/a.txt.krn-old/x", "held"); }},
        {"a folder of the new version where a file is installed",
         [this] {
             // Publishes version 2 again with data/a.txt as a folder, while the installed
             // data/a.txt is a file; the two cannot both have that name.
             Publish("2", {{"qor.exe", "game 2"}, {"data/a.txt/inner", "x"}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the case before downloaded, so that each case starts its download from
        // nothing.
        fs::remove(install_ / "qor/game.7z");
        Publish("2", kVersion2);
        c.prepare();
        const Recorder r = Run();
        EXPECT_EQ(std::vector<std::wstring>{kErrorBox}, r.boxes);
        Tree game = Game();
        // The file planted by the third case is no part of the game; in the other cases this
        // erases nothing.
        game.erase("data/a.txt.krn-old/x");
        EXPECT_EQ(kVersion1, game);
        EXPECT_EQ("1", RecordedVersion());
        // Must go before the next case and before the final update, which would otherwise meet the
        // same obstacle.
        fs::remove_all(install_ / "qor/data/a.txt.krn-old");
    }
    // The next start updates.
    fs::remove(install_ / "qor/game.7z");
    Publish("2", kVersion2);
    EXPECT_TRUE(Run().boxes.empty());
    EXPECT_EQ("2", RecordedVersion());
}

TEST_F(Update, ARunningGameIsNotUpdated) {
    Tree version1 = kVersion1;
    // The installed game has to be a program that really runs and stays up, so its bytes are those
    // of sleep.
    version1["qor.exe"] = testsupport::ReadFile("/bin/sleep");
    Publish("1", version1);
    Run();
    // Adds the execute permission that starting the file directly needs.
    fs::permissions(install_ / "qor/qor.exe", fs::perms::owner_exec, fs::perm_options::add);
    testsupport::Process game({(install_ / "qor/qor.exe").string(), "30"});
    ASSERT_TRUE(game.ok());
    // A child process carries the test program's name until it has switched to the new program.
    // Waiting for "qor.exe" makes sure the game is running from the installed file before the
    // update looks for it.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        return testsupport::ReadFile("/proc/" + std::to_string(game.pid()) + "/comm") ==
               "qor.exe\n";
    }));
    Publish("2", kVersion2);
    std::vector<std::string> log;
    const Recorder r = RunLogged(log);
    EXPECT_EQ(std::vector<std::wstring>{L"提示|游戏正在运行，请关闭游戏后再打开启动器更新"},
              r.boxes);
    // The installing text never appears: the run ends before anything is put in place.
    EXPECT_EQ(std::vector<std::wstring>{L"下载完成"}, r.texts);
    // While the box is up the window says the work is done and a login
    // starts the installed version (not "the game is downloading").
    EXPECT_EQ(std::vector<std::vector<std::wstring>>{{L"下载完成"}}, r.textsBeforeBox);
    EXPECT_EQ(std::vector<bool>{true}, r.readyDuringBox);
    EXPECT_TRUE(HasLine(log, "update not started: the game is running"));
    EXPECT_TRUE(r.BarFull()) << "nothing moved, and the window says the work is done";
    EXPECT_EQ(version1, Game());
    // Killed and waited for, so that no process of the game is left when the next run tries the
    // same update again.
    game.Kill();
    game.Wait();
    EXPECT_TRUE(Run().boxes.empty());
    EXPECT_EQ("2", RecordedVersion());
}

TEST_F(Update, APatchBringsOnlyWhatChangedAndTheRestStays) {
    PublishWithTool("1", kVersion1);
    EXPECT_TRUE(Run().boxes.empty());
    EXPECT_EQ(kVersion1, Game());
    Put(install_ / "qor/settings.ini", "mine");
    PublishWithTool("2", kVersion2);
    // Has to follow PublishWithTool("2"), whose source folder is the patch's new tree.
    config_.m_vPatches = {PublishPatch("1", kVersion1, "2")};
    std::vector<std::string> log;
    const Recorder r = RunLogged(log);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_TRUE(HasLine(log, "update: installed version 1, target version 2, patch"));
    // The patch is downloaded under a name of its own, beside the full package's path.
    EXPECT_TRUE(HasLine(log, " packageName:./qor/game.7z.patch, path:./qor"));
    Tree expected = kVersion2;
    expected["settings.ini"] = "mine";
    expected["saves/slot1"] = "empty slot";  // kept: the player's once installed
    EXPECT_EQ(expected, Game());
    EXPECT_EQ("2", RecordedVersion());
    // A fallback to the full package would have logged a second download start.
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "download start"))
        << "the full package was not downloaded";
    EXPECT_FALSE(fs::exists(install_ / "qor/game.7z.patch")) << "an applied patch goes";
    EXPECT_FALSE(fs::exists(install_ / "qor/game.7z"))
        << "the full package of version 1 goes: it is no part of version 2's";
    EXPECT_FALSE(DecidePackageWork(config_).run);
}

// Bytes that do not compress, so that a package's size follows them.
std::string Noise(std::size_t size) {
    // The fixed seed gives the same bytes on each run, so package sizes do not vary with it. A
    // shorter result is the beginning of a longer one.
    std::mt19937 rng(7);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    return bytes;
}

// The server's answers to requests for `file`: the bytes each sent (the
// whole file, or its end after the range start).
std::vector<std::uint64_t> BytesSent(const std::vector<std::string>& requests,
                                     const std::string& file, std::uint64_t size) {
    // One entry for each logged request for `file`, in the order of the log. `size` is the file's
    // full length and must not be smaller than a range start, since the subtraction is unsigned.
    std::vector<std::uint64_t> sent;
    for (const std::string& line : requests) {
        if (line.find("/package/" + file) == std::string::npos) continue;
        // The searched text is 13 characters long, so the number begins at range + 13, and stoull
        // stops at the first character that is no digit. With a size of 30500, a request for
        // "bytes=1500-" counts as 29000 bytes sent.
        const std::size_t range = line.find(" range=bytes=");
        sent.push_back(range == std::string::npos ? size
                                                  : size - std::stoull(line.substr(range + 13)));
    }
    return sent;
}

// The full package version 1 was installed from stays where the next package
// is downloaded to. Version 2's full package (no patch) comes whole, once,
// and the old one goes first; a partial download of version 2 is continued
// whatever its length. A record of an older launcher does not name the
// package: then it is taken for a partial download, fails the check and the
// package comes again whole, as it did before.
TEST_F(Update, TheInstalledVersionsPackageIsNoPartialDownloadOfTheNext) {
    using Sizes = std::vector<std::uint64_t>;
    struct Case {
        const char* what;
        std::size_t noise1, noise2;  // bytes of noise in each version
        // Runs after version 2 is published and before the update, with the length of version 1's
        // package. Null in the cases where that package is simply left lying there.
        std::function<void(std::uint64_t size1)> between;
        // What the server sends for version 2, by the two packages' sizes.
        std::function<Sizes(std::uint64_t size1, std::uint64_t size2)> sent;
    };
    const fs::path package = install_ / "qor/game.7z";
    // With nothing kept, version 2 must replace every file of version 1, so the game can be
    // compared with the whole tree.
    config_.m_vKeep.clear();
    const auto whole = [](std::uint64_t, std::uint64_t size2) { return Sizes{size2}; };
    const Case cases[] = {
        {"version 2's package the larger", 1000, 30000, nullptr, whole},
        {"version 2's package the smaller", 30000, 1000, nullptr, whole},
        {"a partial download of version 2 as long as version 1's package", 1000, 30000,
         [&](std::uint64_t size1) {
             // The start of version 2's package, cut to exactly the length of version 1's. Length
             // alone cannot tell the two apart, so the download must be continued and not thrown
             // away. This needs size1 below size2, which the noise of 1000 and 30000 bytes
             // provides.
             fs::copy_file(served_ / "game-2.7z", package, fs::copy_options::overwrite_existing);
             fs::resize_file(package, size1);
         },
         [](std::uint64_t size1, std::uint64_t size2) { return Sizes{size2 - size1}; }},
        {"a record of an older launcher", 1000, 30000,
         [&](std::uint64_t) {
             std::string why;
             InstalledRecord record = *ReadInstalledRecord(why);
             // Leaves the rest of the record as it is and drops only the description of the
             // package.
             record.package.reset();
             ASSERT_TRUE(WriteInstalledRecord(record));
         },
         [](std::uint64_t size1, std::uint64_t size2) {
             // The first request continues at size1 and brings the remaining bytes. The mix of two
             // packages fails the check, and the second request brings the whole file. With 1500
             // and 30500 bytes that is {29000, 30500}.
             return Sizes{size2 - size1, size2};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Everything but the engine goes, so that each case begins with a first install of version
        // 1.
        for (const auto& e : fs::directory_iterator(install_ / "qor")) {
            const std::string name = e.path().filename().string();
            if (name != "7za.dll") fs::remove_all(e.path());
        }
        Tree version1 = kVersion1;
        version1["data/noise.bin"] = Noise(c.noise1);
        Publish("1", version1);
        ASSERT_TRUE(Run().boxes.empty());
        std::string why;
        const std::optional<InstalledRecord> installed = ReadInstalledRecord(why);
        ASSERT_TRUE(installed && installed->package) << why;
        // The configuration still describes version 1 here, so this compares the record with the
        // package just installed.
        EXPECT_EQ((RecordedPackage{"game.7z", *config_.m_nPackageSize, config_.m_strPackageSha256}),
                  *installed->package);
        const std::uint64_t size1 = *config_.m_nPackageSize;

        Tree version2 = kVersion2;
        version2["data/noise.bin"] = Noise(c.noise2);
        Publish("2", version2);
        const std::uint64_t size2 = *config_.m_nPackageSize;
        if (c.between) c.between(size1);
        // Earlier cases asked for game-2.7z too; with the file gone, only the requests of the
        // coming update are counted.
        fs::remove(dir_.path() / "requests.txt");
        std::vector<std::string> log;
        EXPECT_TRUE(RunLogged(log).boxes.empty());
        // Not EXPECT_EQ, which would print both trees with all their noise on a failure.
        EXPECT_TRUE(version2 == Game());
        EXPECT_EQ(config_.m_strPackageSha256, testsupport::Sha256Sum(package));
        const Sizes sent = BytesSent(server_->Requests(), "game-2.7z", size2);
        EXPECT_EQ(c.sent(size1, size2), sent) << size1 << " and " << size2 << " bytes";
        // Only the cases without `between` find a package the record names as version 1's and log
        // its removal. In the other two the file is taken for a partial download.
        EXPECT_EQ(!c.between,
                  HasLine(log, "update: removed ./qor/game.7z, the package of version 1"));
        RecordProperty(c.what, testing::PrintToString(sent));
        const std::optional<InstalledRecord> updated = ReadInstalledRecord(why);
        ASSERT_TRUE(updated && updated->package) << why;
        EXPECT_EQ(size2, updated->package->size);
    }
}

// A patch that cannot make the new version gives way to the full package in
// the same run.
TEST_F(Update, APatchThatDoesNotApplyFallsBackToTheFullPackage) {
    struct Case {
        const char* what;
        std::function<void(PackagePatch& patch)> spoil;
    };
    const Case cases[] = {
        {"a patch that fails its check", [](PackagePatch& p) { p.sha256 = std::string(64, 'f'); }},
        {"a patch made from another version 1",
         [this](PackagePatch& p) {
             Tree other = kVersion1;
             // Both "a 1" and "a 2" are 3 bytes long, so the size does not show that the installed
             // file is the wrong base. The patch itself is intact and passes its download check.
             other["data/a.txt"] = "a 2";  // unchanged in the patch, so not carried
             p = PublishPatch("1", other, "2");
         }},
        {"a plain 7z archive as the patch",
         [this](PackagePatch& p) {
             // Replaces the patch under the same name, so its address stays valid. Size and digest
             // are set to the new file's below, which moves the failure from the download to
             // applying the patch.
             const fs::path file = served_ / ("patch-1-2.7z");
             fs::remove(file);
             ASSERT_EQ(0, testsupport::Run(
                              "cd " + testsupport::ShellQuote((dir_.path() / "src-2").string()) +
                              " && 7zz a " + testsupport::ShellQuote(file.string()) +
                              " qor.exe >/dev/null"));
             p.size = fs::file_size(file);
             p.sha256 = testsupport::Sha256Sum(file);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(install_ / "qor")) {
            const std::string name = e.path().filename().string();
            if (name != "7za.dll" && name != "logs") fs::remove_all(e.path());
        }
        PublishWithTool("1", kVersion1);
        // The spoiled patch of the case before is still listed and has no part in a first install.
        config_.m_vPatches.clear();
        ASSERT_TRUE(Run().boxes.empty());
        ASSERT_EQ("1", RecordedVersion());
        PublishWithTool("2", kVersion2);
        PackagePatch patch = PublishPatch("1", kVersion1, "2");
        // Spoiled only after a good patch was made, so each case differs from a working update in
        // one point.
        c.spoil(patch);
        config_.m_vPatches = {patch};
        std::vector<std::string> log;
        const Recorder r = RunLogged(log);
        // The player sees no error box: the failed patch shows only in the log.
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_TRUE(HasLine(log, "update: the patch did not apply, full package"));
        Tree expected = kVersion2;
        expected["settings.ini"] = "default";  // kept from the first install
        expected["saves/slot1"] = "empty slot";
        EXPECT_EQ(expected, Game());
        EXPECT_EQ("2", RecordedVersion());
    }
}

}  // namespace

// What krn-publish cannot make into a package the launcher installs ends
// the command with a message and exit code 1, and no package.
TEST_F(Update, PublishRefusesWhatItCannotPackage) {
    // A proper game folder, so each refusal below comes from the version or the output path and
    // not from the input.
    const fs::path game = Source("bad", {{"qor.exe", "game"}});
    const fs::path folder = dir_.path() / "a-folder.7z";
    fs::create_directories(folder / "inside");
    struct Case {
        const char* what;
        std::string arguments;
        fs::path out;
    };
    // Has a space on both sides, so it can be joined twice in a row to give the patch command its
    // old and new folders.
    const std::string gameArg = " " + testsupport::ShellQuote(game.string()) + " ";
    const fs::path out = dir_.path() / "out.7z";
    // The 129 digits are one more than the limit. The first three cases share one output path, so
    // a package wrongly made by one of them would fail the later ones too.
    const Case cases[] = {
        {"a version with a control character", "package --version $'1\\t2'" + gameArg, out},
        {"a version longer than 128 bytes", "package --version " + std::string(129, '9') + gameArg,
         out},
        {"a patch from a version with a control character",
         "patch --from-version $'1\\n' --version 2" + gameArg + gameArg, out},
        {"OUT.7z an existing folder", "package --version 1" + gameArg, folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string command =
            Tool() + " " + c.arguments + testsupport::ShellQuote(c.out.string()) + " 2>&1";
        // Run through bash because $'1\t2', which puts a real tab into the argument, is quoting
        // that a plain sh need not know. The command runs twice: here for its message, with
        // standard error joined to the output, and below for its exit code.
        const std::string said =
            testsupport::Capture("bash -c " + testsupport::ShellQuote(command));
        EXPECT_EQ(1,
                  testsupport::Run("bash -c " + testsupport::ShellQuote(command + " >/dev/null")));
        EXPECT_EQ(0u, said.find("krn-publish: ")) << said;
        // True both for a path where nothing was made and for the existing folder, which must not
        // have been replaced by a file.
        EXPECT_FALSE(fs::is_regular_file(c.out));
    }
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
}
