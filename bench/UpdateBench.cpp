// Update benchmark, never pass/fail: a game of about 200 files, version 2
// changing three of them (one 2 MB text file, one 4 KB file, the game), packed
// by krn-publish; prints the patch's bytes against the full package's, then
// times, in alternating rounds, a first install of the full package (the
// worker's extraction into an empty game directory) against an update to it
// (the staged extraction beside version 1, the checks and the switch).
// Usage: UpdateBench KRN_PUBLISH WORK_DIR [ROUNDS] [ASSETS_MB]
// (ASSETS_MB: the 197 other files together, default 300; a third of them
// random, the rest text-like; the game is 6 MB of random bytes)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "app/Archive.h"
#include "app/DownloadConfig.h"
#include "app/GameSwitch.h"
#include "app/Install.h"
#include "app/InstalledRecord.h"
#include "app/StagedVersion.h"
#include "util/InstallLayout.h"
#include "util/Resources.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Text(std::mt19937& rng, std::size_t size) {
    static const char* kWords[] = {"varnholm ", "kestrel ", "sword ", "castle ", "quest ",
                                   "gold ",     "potion ",  "guild ", "map\n",   "dragon "};
    std::string s;
    while (s.size() < size) s += kWords[rng() % 10];
    s.resize(size);
    return s;
}

std::string Random(std::mt19937& rng, std::size_t size) {
    std::string s(size, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// Version 1 and version 2 of the game; version 2 changes three files.
void MakeVersions(const fs::path& v1, const fs::path& v2, std::size_t assetsMb) {
    std::mt19937 rng(52);
    fs::remove_all(v1);
    fs::remove_all(v2);
    std::string game = Random(rng, 6 << 20);
    const std::string text = Text(rng, 2 << 20);
    const std::string small = Random(rng, 4096);
    Write(v1 / "qor.exe", game);
    Write(v1 / "data/strings.txt", text);
    Write(v1 / "data/small.bin", small);
    for (int i = 0; i < 197; ++i) {
        const std::size_t mean = (assetsMb << 20) / 197;
        const std::size_t size = mean / 2 + rng() % (mean + 1);
        const std::string body = i % 3 == 0 ? Random(rng, size) : Text(rng, size);
        Write(v1 / ("assets/pack" + std::to_string(i % 9) + "/f" + std::to_string(i) + ".dat"),
              body);
    }
    fs::copy(v1, v2, fs::copy_options::recursive);
    for (std::size_t at = 1000; at < game.size(); at += 65536) game[at] ^= 0x5a;
    Write(v2 / "qor.exe", game);
    std::string text2 = text;
    text2.replace(4096, 12, "new strings\n");
    Write(v2 / "data/strings.txt", text2);
    std::string small2 = small;
    small2[7] ^= 1;
    Write(v2 / "data/small.bin", small2);
}

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::cerr << "failed: " << command << "\n";
        std::exit(1);
    }
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The record a first install of `tree` would have written.
InstalledRecord RecordAfterInstall(const std::vector<WrittenFile>& written) {
    InstalledRecord record{"1", "", {}, std::nullopt};
    for (const WrittenFile& f : written) {
        if (f.name != kManifestName) record.files.push_back({f.name, f.isLink, f.size, f.sha256});
    }
    return record;
}

std::string Load() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: UpdateBench KRN_PUBLISH WORK_DIR [ROUNDS] [ASSETS_MB]\n";
        return 2;
    }
    const std::string tool = fs::absolute(argv[1]).string();
    const fs::path work = fs::absolute(argv[2]);
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    const std::size_t assetsMb = argc > 4 ? static_cast<std::size_t>(std::atoi(argv[4])) : 300;
    fs::create_directories(work);
    MakeVersions(work / "v1", work / "v2", assetsMb);
    for (const char* f : {"full1.7z", "full2.7z", "patch.7z"}) fs::remove(work / f);
    Run(tool + " package --version 1 '" + (work / "v1").string() + "' '" +
        (work / "full1.7z").string() + "' >/dev/null");
    Run(tool + " package --version 2 '" + (work / "v2").string() + "' '" +
        (work / "full2.7z").string() + "' >/dev/null");
    Run(tool + " patch --from-version 1 --version 2 '" + (work / "v1").string() + "' '" +
        (work / "v2").string() + "' '" + (work / "patch.7z").string() + "' >/dev/null");
    const auto full = fs::file_size(work / "full2.7z");
    const auto patch = fs::file_size(work / "patch.7z");
    std::printf("full package %ju bytes, patch %ju bytes: %.2f %% of the full package\n",
                static_cast<std::uintmax_t>(full), static_cast<std::uintmax_t>(patch),
                100.0 * static_cast<double>(patch) / static_cast<double>(full));

    // The launcher's install directory, as the worker sees it.
    const fs::path install = work / "install";
    fs::remove_all(install);
    fs::create_directories(install / "qor");
    fs::current_path(install);
    if (!WriteResourceToFile(kEnginePathWide, 141, AppResourceModule(), L"DLL")) return 1;
    ArchiveEngineLibrary engine(kEnginePathWide);
    DownloadConfig config;
    config.m_strPath = "./game";
    config.m_strVersion = "2";
    const std::string package = (work / "full2.7z").string();

    std::vector<double> first, update, ratios, switches;
    for (int round = 0; round < rounds; ++round) {
        // A first install: the game directory is empty.
        fs::remove_all("./game");
        fs::remove_all(kReleaseFolder);
        auto start = std::chrono::steady_clock::now();
        {
            SevenZipExtractor extractor(engine);
            extractor.HoldBack("qor.exe");
            extractor.Extract(package, "./game");
        }
        const double installSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        // An update: version 1 installed (not timed), then version 2 staged,
        // checked and switched in.
        fs::remove_all("./game");
        std::vector<WrittenFile> written;
        {
            SevenZipExtractor extractor(engine);
            written = extractor.Extract((work / "full1.7z").string(), "./game");
        }
        fs::remove("./game/.krn-manifest.json");
        const InstalledRecord installed = RecordAfterInstall(written);
        start = std::chrono::steady_clock::now();
        double switchSeconds = 0;
        {
            SevenZipExtractor extractor(engine);
            extractor.Stage(kStagedSuffix);
            MarkStaging();
            const std::vector<WrittenFile> staged = extractor.Extract(package, "./game");
            const auto staging = std::chrono::steady_clock::now();
            std::string why;
            const std::optional<SwitchPlan> plan =
                PlanSwitch(config, staged, installed, false, why);
            if (!plan || !SwitchInStagedVersion("./game", *plan).empty()) return 1;
            FinishStaging("./game", *plan);
            switchSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - staging).count();
        }
        const double updateSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        switches.push_back(switchSeconds);
        first.push_back(installSeconds);
        update.push_back(updateSeconds);
        ratios.push_back(updateSeconds / installSeconds);
        std::printf(
            "round %d: first install %.3f s, update %.3f s (of which the check and the "
            "switch %.3f s)\n",
            round + 1, installSeconds, updateSeconds, switchSeconds);
    }
    std::printf(
        "median first install %.3f s, median update %.3f s (check and switch %.3f s), "
        "median ratio update/install %.2f (%d rounds, load %s)\n",
        Median(first), Median(update), Median(switches), Median(ratios), rounds, Load().c_str());
    return 0;
}
