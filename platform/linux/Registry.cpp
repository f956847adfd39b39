// The registry seam on Linux: one small text file per root under
// $XDG_CONFIG_HOME/kestrel52/registry/, rewritten atomically (docs/registry.md).
#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/CodePage.h"

namespace platform {
namespace {

constexpr char kHeader[] = "kestrel52-registry 1";

// Keys and value names compare without regard to ASCII letter case, as the
// registry does; they are stored folded to lower case.
std::string Fold(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Fields are separated by tabs, so tabs, line breaks, control bytes and "%"
// inside them are written as %XX.
std::string Escape(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == '%' || c == 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = HexDigit(text[i + 1]);
        const int lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

struct Value {
    char type;  // 'D' (32-bit number) or 'S' (text)
    std::string data;
};

// key (folded) -> value name (folded) -> value. A key without values is kept
// with an empty map, so that it still exists.
using Store = std::map<std::string, std::map<std::string, Value>>;

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// Adds one record line; malformed lines are skipped.
void ParseLine(const std::string& line, Store& store) {
    const std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() == 2 && fields[0] == "K") {
        if (auto key = Unescape(fields[1])) store[Fold(*key)];
        return;
    }
    if (fields.size() != 4 || (fields[0] != "D" && fields[0] != "S")) return;
    auto key = Unescape(fields[1]);
    auto name = Unescape(fields[2]);
    auto data = Unescape(fields[3]);
    if (!key || !name || !data) return;
    if (fields[0] == "D") {
        char* end = nullptr;
        errno = 0;
        const unsigned long n = std::strtoul(data->c_str(), &end, 10);
        if (data->empty() || *end != '\0' || errno != 0 || n > 0xFFFFFFFFul) return;
    }
    store[Fold(*key)][Fold(*name)] = Value{fields[0][0], *data};
}

// A file that is missing or does not start with the header reads as empty.
Store Load(const std::string& path) {
    Store store;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || line != kHeader) return store;
    while (std::getline(in, line)) ParseLine(line, store);
    return store;
}

std::string Serialize(const Store& store) {
    std::ostringstream out;
    out << kHeader << '\n';
    for (const auto& [key, values] : store) {
        out << "K\t" << Escape(key) << '\n';
        for (const auto& [name, value] : values) {
            out << value.type << '\t' << Escape(key) << '\t' << Escape(name) << '\t'
                << Escape(value.data) << '\n';
        }
    }
    return out.str();
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes a temporary file next to `path` and renames it over `path`, so a
// reader sees either the old or the new store, never a half-written one.
bool Save(const std::string& path, const Store& store) {
    const std::string tmp = path + ".tmp." + std::to_string(getpid());
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = WriteAll(fd, Serialize(store)) && fsync(fd) == 0;
    if (close(fd) != 0 || !ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool MakeDirs(const std::string& dir) {
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

// The store's directory; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string StoreDirectory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/kestrel52/registry";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/kestrel52/registry";
    return {};
}

// Holds the root's lock file under flock, so that read-modify-write cycles of
// several processes do not lose each other's changes.
class RootLock {
public:
    explicit RootLock(const std::string& path)
        : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ < 0) return;
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~RootLock() {
        if (fd_ >= 0) close(fd_);
    }
    RootLock(const RootLock&) = delete;
    RootLock& operator=(const RootLock&) = delete;
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

struct RootFile {
    std::string dir;
    std::string path;
};

std::optional<RootFile> FileOf(RegistryRoot root) {
    const std::string dir = StoreDirectory();
    if (dir.empty()) return std::nullopt;
    return RootFile{dir, dir + (root == RegistryRoot::kLocalMachine ? "/HKLM" : "/HKCU")};
}

// A key path without leading or trailing separators, folded; nullopt when the
// text cannot be stored or names no key.
std::optional<std::string> KeyPath(const std::wstring& key) {
    std::optional<std::string> utf8 = WideToUtf8(key);
    if (!utf8) return std::nullopt;
    const std::size_t first = utf8->find_first_not_of('\\');
    if (first == std::string::npos) return std::nullopt;
    const std::size_t last = utf8->find_last_not_of('\\');
    return Fold(utf8->substr(first, last - first + 1));
}

std::optional<Value> GetValue(RegistryRoot root, const std::wstring& key,
                              const std::wstring& name) {
    const std::optional<RootFile> file = FileOf(root);
    const std::optional<std::string> path = KeyPath(key);
    const std::optional<std::string> valueName = WideToUtf8(name);
    if (!file || !path || !valueName) return std::nullopt;
    const Store store = Load(file->path);
    const auto k = store.find(*path);
    if (k == store.end()) return std::nullopt;
    const auto v = k->second.find(Fold(*valueName));
    if (v == k->second.end()) return std::nullopt;
    return v->second;
}

// Loads the root under its lock, lets `change` edit it and saves it when
// `change` says so.
template <typename Change>
bool Modify(RegistryRoot root, Change change) {
    const std::optional<RootFile> file = FileOf(root);
    if (!file || !MakeDirs(file->dir)) return false;
    RootLock lock(file->path + ".lock");
    if (!lock.ok()) return false;
    Store store = Load(file->path);
    if (!change(store)) return false;
    return Save(file->path, store);
}

bool SetValue(RegistryRoot root, const std::wstring& key, const std::wstring& name, Value value) {
    const std::optional<std::string> path = KeyPath(key);
    const std::optional<std::string> valueName = WideToUtf8(name);
    if (!path || !valueName) return false;
    return Modify(root, [&](Store& store) {
        store[*path][Fold(*valueName)] = std::move(value);
        return true;
    });
}

}  // namespace

bool RegistrySetDword(RegistryRoot root, const std::wstring& key, const std::wstring& name,
                      std::uint32_t value) {
    return SetValue(root, key, name, Value{'D', std::to_string(value)});
}

std::optional<std::uint32_t> RegistryGetDword(RegistryRoot root, const std::wstring& key,
                                              const std::wstring& name) {
    const std::optional<Value> value = GetValue(root, key, name);
    if (!value || value->type != 'D') return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(value->data));
}

std::optional<std::wstring> RegistryGetString(RegistryRoot root, const std::wstring& key,
                                              const std::wstring& name) {
    const std::optional<Value> value = GetValue(root, key, name);
    if (!value || value->type != 'S') return std::nullopt;
    return Utf8ToWide(value->data);
}

bool RegistrySetString(RegistryRoot root, const std::wstring& key, const std::wstring& name,
                       const std::wstring& value) {
    const std::optional<std::string> utf8 = WideToUtf8(value);
    if (!utf8) return false;
    return SetValue(root, key, name, Value{'S', *utf8});
}

bool RegistryDeleteKey(RegistryRoot root, const std::wstring& key) {
    const std::optional<std::string> path = KeyPath(key);
    const std::optional<RootFile> file = FileOf(root);
    // Nothing to delete in a store never written: leave no directories behind.
    if (!path || !file || access(file->path.c_str(), F_OK) != 0) return false;
    return Modify(root, [&](Store& store) {
        // The key goes with its subkeys, which would otherwise be left without a parent.
        const std::string prefix = *path + "\\";
        bool found = false;
        for (auto it = store.begin(); it != store.end();) {
            if (it->first == *path || it->first.starts_with(prefix)) {
                it = store.erase(it);
                found = true;
            } else {
                ++it;
            }
        }
        return found;
    });
}

}  // namespace platform
