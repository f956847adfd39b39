// krn-publish: the publisher's command that packs a game version, or the
// patch from an earlier version, into a 7z package the launcher installs,
// and prints the configuration members for it.
//
//   krn-publish package --version V GAME_DIR OUT.7z
//   krn-publish patch --from-version A --version B OLD_GAME_DIR GAME_DIR OUT.7z
//
// Both carry the new version's list of files (.krn-manifest.json, the
// installed record's format); a patch carries only the files that changed and
// the version it applies to. 7zz (Debian package 7zip) does the packing.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "app/InstalledRecord.h"
#include "app/ReleaseConfig.h"
#include "engine/ArchiveEngine.h"
#include "net/Digest.h"
#include "util/InstallLayout.h"

namespace fs = std::filesystem;

namespace {

// Solid blocks of at most this size, so that an unpack can share the blocks
// among threads and a patch's few files do not sit in one huge block.
constexpr char kSolidBlock[] = "-ms=32m";

[[noreturn]] void Fail(const std::string& why) {
    std::cerr << "krn-publish: " << why << "\n";
    std::exit(1);
}

[[noreturn]] void Usage() {
    std::cerr << "usage: krn-publish package --version V GAME_DIR OUT.7z\n"
                 "       krn-publish patch --from-version A --version B OLD_GAME_DIR GAME_DIR "
                 "OUT.7z\n";
    std::exit(2);
}

std::string Sha256Of(const fs::path& file) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"),
                                                             &std::fclose);
    if (!in) Fail("cannot read " + file.string());
    Digest digest(Digest::Kind::kSha256);
    const bool ok = digest.UpdateFromFile(in.get(), fs::file_size(file));
    std::string hex = digest.HexDigest();
    if (!ok || hex.empty()) Fail("cannot read " + file.string());
    return hex;
}

// A version's files and links, by name, and its folders.
struct Tree {
    std::map<std::string, RecordedFile> files;
    std::map<std::string, std::string> linkTargets;
    std::vector<std::string> folders;
};

Tree ReadTree(const fs::path& root) {
    if (!fs::is_directory(root)) Fail(root.string() + " is not a folder");
    Tree tree;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; it != end; it.increment(error)) {
        if (error) Fail("cannot read " + root.string() + ": " + error.message());
        const fs::path& path = it->path();
        const std::u8string rel8 = fs::relative(path, root).generic_u8string();
        const std::string name(rel8.begin(), rel8.end());
        if (!IsGameName(name)) Fail("a name the launcher cannot install: " + name);
        if (name == kManifestName || name.ends_with(kStagedSuffix) ||
            name.ends_with(kReplacedSuffix) || name.ends_with(KRN_HELD_SUFFIX)) {
            Fail("a name the launcher keeps for itself: " + name);
        }
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            tree.files[name] = {name, true, 0, ""};
            tree.linkTargets[name] = fs::read_symlink(path).string();
        } else if (fs::is_directory(status)) {
            tree.folders.push_back(name);
        } else if (fs::is_regular_file(status)) {
            tree.files[name] = {name, false, fs::file_size(path), Sha256Of(path)};
        } else {
            Fail("neither a file, a folder nor a link: " + name);
        }
    }
    return tree;
}

// Runs 7zz in `root` on the names in `items` and the manifest file; the
// archive is built beside `out` and renamed to it when whole.
void Pack(const fs::path& root, const std::vector<std::string>& items, const fs::path& manifest,
          const fs::path& out) {
    const fs::path target = fs::absolute(out);
    const fs::path building = target.string() + ".building";
    const fs::path list = target.string() + ".list";
    fs::remove(building);
    {
        std::ofstream names(list, std::ios::binary);
        for (const std::string& item : items) names << item << "\n";
        if (!names) Fail("cannot write " + list.string());
    }
    const std::string command = "cd '" + root.string() + "' && 7zz a -t7z -snl -mmt=on " +
                                kSolidBlock + " -scsUTF-8 -spd -bso0 -bsp0 '" + building.string() +
                                "' '@" + list.string() + "' '" + manifest.string() + "'";
    for (const fs::path& p : {root, building, list, manifest}) {
        if (p.string().find('\'') != std::string::npos) Fail("a path with a quote: " + p.string());
    }
    const int status = std::system(command.c_str());
    fs::remove(list);
    if (status != 0) {
        fs::remove(building);
        Fail("7zz failed (is the package 7zip installed?)");
    }
    fs::rename(building, target);
}

fs::path WriteManifest(const InstalledRecord& record, const fs::path& out) {
    const fs::path dir = fs::absolute(out).string() + ".manifest";
    fs::create_directories(dir);
    const fs::path file = dir / kManifestName;
    std::ofstream text(file, std::ios::binary);
    text << RecordText(record);
    if (!text) Fail("cannot write " + file.string());
    return file;
}

void PrintMembers(const char* key, const std::string& value, const fs::path& out) {
    nlohmann::ordered_json members = {
        {key, value}, {"size", fs::file_size(out)}, {"sha256", Sha256Of(out)}};
    std::cout << members.dump() << "\n";
}

InstalledRecord RecordOf(const std::string& version, const Tree& tree) {
    InstalledRecord record{version, "", {}, std::nullopt};
    for (const auto& [name, file] : tree.files) record.files.push_back(file);
    return record;
}

void PublishPackage(const std::string& version, const fs::path& game, const fs::path& out) {
    const Tree tree = ReadTree(game);
    std::vector<std::string> items = tree.folders;
    for (const auto& [name, file] : tree.files) items.push_back(name);
    const fs::path manifest = WriteManifest(RecordOf(version, tree), out);
    Pack(game, items, manifest, out);
    fs::remove_all(manifest.parent_path());
    PrintMembers("version", version, out);
}

void PublishPatch(const std::string& from, const std::string& version, const fs::path& old,
                  const fs::path& game, const fs::path& out) {
    if (from == version) Fail("the patch's two versions are the same");
    const Tree before = ReadTree(old);
    const Tree after = ReadTree(game);
    std::vector<std::string> changed;
    for (const auto& [name, file] : after.files) {
        const auto was = before.files.find(name);
        const bool same =
            was != before.files.end() && was->second == file &&
            (!file.isLink || before.linkTargets.at(name) == after.linkTargets.at(name));
        if (!same) changed.push_back(name);
    }
    InstalledRecord record = RecordOf(version, after);
    record.from = from;
    const fs::path manifest = WriteManifest(record, out);
    Pack(game, changed, manifest, out);
    fs::remove_all(manifest.parent_path());
    PrintMembers("from", from, out);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) Usage();
    const std::string command = args[0];
    std::map<std::string, std::string> options;
    std::vector<std::string> paths;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--version" || args[i] == "--from-version") {
            if (i + 1 == args.size()) Usage();
            options[args[i]] = args[i + 1];
            ++i;
        } else {
            paths.push_back(args[i]);
        }
    }
    const auto version = options.find("--version");
    if (version == options.end() || version->second.empty()) Usage();
    // A version the launcher would refuse in the configuration is refused here.
    for (const auto& [option, text] : options) {
        if (std::string problem = VersionTextProblem(option, text); !problem.empty()) Fail(problem);
    }
    try {
        if (command == "package" && paths.size() == 2 && !options.count("--from-version")) {
            PublishPackage(version->second, paths[0], paths[1]);
        } else if (command == "patch" && paths.size() == 3 && options.count("--from-version") &&
                   !options["--from-version"].empty()) {
            PublishPatch(options["--from-version"], version->second, paths[0], paths[1], paths[2]);
        } else {
            Usage();
        }
    } catch (const std::exception& e) {
        // A file system that refuses (OUT.7z a folder, no room) ends with a word.
        Fail(e.what());
    }
    return 0;
}
