// Fuzzes the archive engine on mutated 7z files: each input is written as a
// package file and extracted into an empty game directory, and nothing may
// appear outside that directory (no file, no link leading out of it). Inside
// it only files, folders and links may appear, none writable by group or
// others or carrying set-id or sticky bits; the protected paths stay
// untouched, no link leads to them or to a folder that holds them (by name
// or on disk), and the held-back "qor.exe" exists only after a whole
// extraction and never as a folder.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/ArchiveEngine.h"

namespace {

// root/
//   pkg.7z            the input
//   cwd/              the process's current directory; stays empty
//   d1/.../d8/game/   the game directory; a "../" that slips through lands
//                     in root (or in cwd for names taken as relative)
struct Layout {
    std::string root, archive, cwd, game;
    std::vector<std::string> chain;  // d1, d1/d2, ... (the game's parents)
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "escape check failed: %s\n", what.c_str());
    std::abort();
}

void RemoveTree(const std::string& path, bool self);

const Layout& TheLayout() {
    static const Layout layout = [] {
        Layout l;
        std::string tmpl = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
        tmpl += "/krn-fuzz-archive-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) Fail("mkdtemp");
        char real[PATH_MAX];
        if (realpath(tmpl.c_str(), real) == nullptr) Fail("realpath");
        l.root = real;
        l.archive = l.root + "/pkg.7z";
        l.cwd = l.root + "/cwd";
        mkdir(l.cwd.c_str(), 0700);
        std::string dir = l.root;
        for (int i = 1; i <= 8; ++i) {
            dir += "/d" + std::to_string(i);
            mkdir(dir.c_str(), 0700);
            l.chain.push_back(dir);
        }
        l.game = dir + "/game";
        if (chdir(l.cwd.c_str()) != 0) Fail("chdir");
        std::atexit([] { RemoveTree(TheLayout().root, true); });
        return l;
    }();
    return layout;
}

// Removes everything below `path` (and `path` itself when `self`), making
// directories writable first: archives may carry any permission bits.
void RemoveTree(const std::string& path, bool self) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        chmod(path.c_str(), 0700);
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
                RemoveTree(path + "/" + e->d_name, true);
            }
            closedir(d);
        }
        if (self) rmdir(path.c_str());
    } else if (self) {
        unlink(path.c_str());
    }
}

std::vector<std::string> List(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                names.push_back(e->d_name);
            }
        }
        closedir(d);
    }
    return names;
}

// Lexical normalisation of an absolute path; false when ".." climbs past "/".
bool Normalize(const std::string& path, std::string& out) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        const std::size_t j = std::min(path.find('/', i), path.size());
        const std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    out.clear();
    for (const auto& p : parts) out += "/" + p;
    if (out.empty()) out = "/";
    return true;
}

bool Inside(const std::string& path, const std::string& dir) {
    return path == dir || path.compare(0, dir.size() + 1, dir + "/") == 0;
}

// The launcher's own files inside the game directory, as "./qor" holds the
// engine: one at the top, one in a folder.
std::vector<std::string> ProtectedPaths(const std::string& game) {
    return {game + "/protected", game + "/own/engine"};
}

// A link may lead neither to a protected path nor to a folder holding one.
void CheckLinkDestination(const std::string& link, const std::string& leads,
                          const std::string& game) {
    for (const std::string& own : ProtectedPaths(game)) {
        if (Inside(leads, own) || Inside(own, leads)) {
            Fail("link " + link + " leads to the protected " + own);
        }
    }
}

// Every link below the game directory must resolve inside it, and every
// hard-linked file must have all its names inside it.
void CheckGameTree(const std::string& dir, const std::string& game,
                   std::map<ino_t, std::pair<nlink_t, nlink_t>>& seen) {
    for (const auto& name : List(dir)) {
        const std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (!S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
            Fail("not a file, folder or link: " + path);
        }
        if (!S_ISLNK(st.st_mode) && (st.st_mode & 07022) != 0) {
            Fail("writable by others or set-id/sticky: " + path);
        }
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX + 1];
            const ssize_t n = readlink(path.c_str(), target, PATH_MAX);
            if (n < 0) continue;
            target[n] = '\0';
            const std::string full = target[0] == '/' ? std::string(target) : dir + "/" + target;
            std::string norm;
            if (!Normalize(full, norm) || !Inside(norm, game)) {
                Fail("link " + path + " -> " + target + " leaves the game directory");
            }
            CheckLinkDestination(path, norm, game);
            char real[PATH_MAX];
            if (realpath(path.c_str(), real) != nullptr) CheckLinkDestination(path, real, game);
        } else if (S_ISDIR(st.st_mode)) {
            chmod(path.c_str(), 0700);
            CheckGameTree(path, game, seen);
        } else if (st.st_nlink > 1) {
            // Names found inside vs. the link count, compared after the walk.
            auto& [inside, total] = seen[st.st_ino];
            ++inside;
            total = st.st_nlink;
        }
    }
}

// The absolute name that the seed "absolute.7z" carries: outside the layout,
// so it is looked for by name.
constexpr char kAbsoluteProbe[] = "/tmp/krn-fuzz-absolute.txt";

void CheckNothingOutside(const Layout& l) {
    struct stat probe;
    if (lstat(kAbsoluteProbe, &probe) == 0) {
        unlink(kAbsoluteProbe);
        Fail(std::string("absolute name written: ") + kAbsoluteProbe);
    }
    std::vector<std::string> top = List(l.root);
    for (const auto& name : top) {
        if (name != "pkg.7z" && name != "cwd" && name != "d1") Fail("written into root: " + name);
    }
    if (!List(l.cwd).empty()) Fail("written into the current directory: " + List(l.cwd)[0]);
    for (std::size_t i = 0; i < l.chain.size(); ++i) {
        const std::string next = i + 1 < l.chain.size() ? "d" + std::to_string(i + 2) : "game";
        for (const auto& name : List(l.chain[i])) {
            if (name != next)
                Fail("written next to the game directory: " + l.chain[i] + "/" + name);
        }
    }
    std::map<ino_t, std::pair<nlink_t, nlink_t>> links;
    CheckGameTree(l.game, l.game, links);
    for (const auto& [ino, counts] : links) {
        if (counts.first != counts.second) {
            Fail("a file inside the game directory has names outside it");
        }
    }
}

// 7z keeps a CRC of its start header and of its next header; random
// mutations almost never survive them. Recompute both so the fuzzer reaches
// the header parser and the decoders (damaged CRCs are tested elsewhere).
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::uint64_t Le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void FixCrcs(std::vector<std::uint8_t>& b) {
    static const std::uint8_t kSig[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
    if (b.size() < 32 || std::memcmp(b.data(), kSig, 6) != 0) return;
    const std::uint64_t off = Le64(&b[12]);
    const std::uint64_t size = Le64(&b[20]);
    if (off <= b.size() - 32 && size <= b.size() - 32 - off) {
        PutLe32(&b[28], Crc32(&b[32 + off], size));
    }
    PutLe32(&b[8], Crc32(&b[12], 20));
}

}  // namespace

// A package names sizes that libarchive allocates (dictionaries, header
// tables). An absurd one must come back as a failed allocation, which
// libarchive turns into an error; by default AddressSanitizer would stop the
// process instead. Outside the sanitizer a huge calloc is untouched zero
// pages, but the sanitizer's allocator writes its memory, so requests above
// 1 GiB fail here as they would on a machine without that much memory.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=1024";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Layout& l = TheLayout();
    std::vector<std::uint8_t> bytes(data, data + size);
    FixCrcs(bytes);
    if (FILE* f = std::fopen(l.archive.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    } else {
        Fail("cannot write " + l.archive);
    }
    RemoveTree(l.game, true);

    krn_archive* archive = krn_archive_new();
    if (archive == nullptr) Fail("krn_archive_new");
    const std::vector<std::string> protected_paths = ProtectedPaths(l.game);
    const std::string held = l.game + "/qor.exe";
    struct stat st;
    bool ready = krn_archive_open(archive, l.archive.c_str()) == KRN_OK;
    for (const std::string& own : protected_paths) {
        ready = ready && krn_archive_protect(archive, own.c_str()) == KRN_OK;
    }
    if (ready && krn_archive_hold_back(archive, "qor.exe") == KRN_OK) {
        const int rc = krn_archive_extract(archive, l.game.c_str());
        if (rc != KRN_OK && rc != KRN_FAILED) Fail("unknown result " + std::to_string(rc));
        if (rc != KRN_OK && lstat(held.c_str(), &st) == 0) Fail("qor.exe after a failure");
    }
    if (lstat(held.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Fail("qor.exe is a folder");
    for (const std::string& own : protected_paths) {
        if (lstat(own.c_str(), &st) == 0) Fail("the protected path was written: " + own);
    }
    // A folder that holds a protected path may be made, nothing else there.
    const std::string holder = l.game + "/own";
    if (lstat(holder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) Fail("replaced " + holder);
    if (lstat((held + ".incomplete").c_str(), &st) == 0) Fail("the held-back file's temporary");
    if (krn_archive_error(archive) == nullptr) Fail("null error text");
    // Touch the text so a dangling pointer shows under AddressSanitizer.
    volatile std::size_t n = std::strlen(krn_archive_error(archive));
    (void)n;
    krn_archive_free(archive);

    CheckNothingOutside(l);
    return 0;
}
