// Files on Linux: UTF-8 file names and POSIX calls.
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>

#include "platform/CodePage.h"

namespace platform {
namespace {

std::optional<std::string> Native(const std::wstring& path) {
    if (path.empty()) return std::nullopt;
    return WideToUtf8(path);
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool CopyContents(int from, int to) {
    unsigned char buf[1 << 16];
    for (;;) {
        const ssize_t n = read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(to, buf, static_cast<std::size_t>(n))) return false;
    }
}

}  // namespace

bool PathExists(const std::wstring& path) {
    const std::optional<std::string> p = Native(path);
    struct stat st;
    return p && lstat(p->c_str(), &st) == 0;
}

bool CreateDirectoryTree(const std::wstring& path) {
    const std::optional<std::string> p = Native(path);
    if (!p) return false;
    std::error_code ec;
    std::filesystem::create_directories(*p, ec);
    return std::filesystem::is_directory(*p, ec);
}

bool ChangeCurrentDirectory(const std::wstring& path) {
    const std::optional<std::string> p = Native(path);
    return p && chdir(p->c_str()) == 0;
}

bool CopyFileIfAbsent(const std::wstring& from, const std::wstring& to) {
    const std::optional<std::string> src = Native(from);
    const std::optional<std::string> dst = Native(to);
    if (!src || !dst) return false;
    Fd in(open(src->c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (in.get() < 0 || fstat(in.get(), &st) != 0) return false;
    Fd out(open(dst->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
    if (out.get() < 0) return false;
    // A half copy left in place would block every later copy.
    if (!CopyContents(in.get(), out.get()) || !out.Close()) {
        unlink(dst->c_str());
        return false;
    }
    return true;
}

bool WriteWholeFile(const std::wstring& path, std::span<const unsigned char> bytes, bool runnable) {
    const std::optional<std::string> p = Native(path);
    if (!p) return false;
    Fd out(open(p->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, runnable ? 0777 : 0666));
    if (out.get() < 0) return false;
    const bool written = WriteAll(out.get(), bytes.data(), bytes.size());
    return out.Close() && written;
}

bool FileHolds(const std::wstring& path, std::span<const unsigned char> bytes) {
    const std::optional<std::string> p = Native(path);
    if (!p) return false;
    Fd in(open(p->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (in.get() < 0 || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) != bytes.size()) {
        return false;
    }
    unsigned char buf[1 << 16];
    std::size_t at = 0;
    for (;;) {
        const ssize_t n = read(in.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return at == bytes.size();
        const auto got = static_cast<std::size_t>(n);
        if (got > bytes.size() - at || std::memcmp(buf, bytes.data() + at, got) != 0) return false;
        at += got;
    }
}

bool ReplaceWholeFile(const std::wstring& path, std::span<const unsigned char> bytes,
                      bool runnable) {
    const std::optional<std::string> p = Native(path);
    if (!p) return false;
    const std::string fresh = *p + ".new";
    unlink(fresh.c_str());
    Fd out(open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                runnable ? 0777 : 0666));
    if (out.get() < 0) return false;
    if (!WriteAll(out.get(), bytes.data(), bytes.size()) || !out.Close() ||
        rename(fresh.c_str(), p->c_str()) != 0) {
        unlink(fresh.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> ReadRegularFile(const std::wstring& path, std::uint64_t limit) {
    const std::optional<std::string> p = Native(path);
    if (!p) return std::nullopt;
    Fd in(open(p->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (in.get() < 0 || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > limit) {
        return std::nullopt;
    }
    std::string bytes;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = read(in.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        bytes.append(buf, static_cast<std::size_t>(n));
        if (bytes.size() > limit) return std::nullopt;
    }
}

bool ReplaceWithCopy(const std::wstring& from, const std::wstring& to) {
    // A name nobody can have put there beforehand.
    const std::wstring fresh = to + L".new" + std::to_wstring(std::random_device{}());
    if (!CopyFileIfAbsent(from, fresh)) return false;
    const std::optional<std::string> made = Native(fresh);
    const std::optional<std::string> dst = Native(to);
    if (!dst || rename(made->c_str(), dst->c_str()) != 0) {
        unlink(made->c_str());
        return false;
    }
    return true;
}

}  // namespace platform
