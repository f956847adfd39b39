// A launcher copy is told by its content, not by its name: the ELF signature
// and the mark that only the launcher's executable carries.
#include "uninstaller/LauncherCopies.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "util/InstallLayout.h"
#include "util/LauncherMark.h"

namespace uninstaller {
namespace {

namespace fs = std::filesystem;

bool EndsWithExe(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".exe";
}

// Whether the file starts with the ELF signature and holds the mark; read in
// blocks, so a large file costs no memory.
bool CarriesLauncherMark(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    if (!in.read(magic, sizeof magic) || std::memcmp(magic,
                                                     "\x7f"
                                                     "ELF",
                                                     4) != 0)
        return false;
    const std::string_view mark(kLauncherMark);
    std::string window;
    char block[64 * 1024];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        window.append(block, static_cast<std::size_t>(in.gcount()));
        if (window.find(mark) != std::string::npos) return true;
        // Keep the tail a mark could start in.
        window.erase(0, window.size() - std::min(window.size(), mark.size() - 1));
    }
    return false;
}

}  // namespace

std::vector<std::string> FindLauncherCopies(const std::string& root) {
    std::vector<std::string> copies;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        const fs::file_status status = it->symlink_status(ec);
        if (ec) break;
        if (it.depth() == 0 && path.filename() == kPayloadFolderName) {
            it.disable_recursion_pending();
            continue;
        }
        if (!fs::is_regular_file(status) || EndsWithExe(path.filename().string())) continue;
        if (CarriesLauncherMark(path)) {
            copies.push_back("./" + path.lexically_relative(root).string());
        }
    }
    std::sort(copies.begin(), copies.end());
    return copies;
}

}  // namespace uninstaller
