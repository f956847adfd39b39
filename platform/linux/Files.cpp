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

// An empty path and one that does not convert to UTF-8 both give nullopt, so callers fail before
// any system call sees the name.
std::optional<std::string> Native(const std::wstring& path) {
    if (path.empty()) return std::nullopt;
    return WideToUtf8(path);
}

// Sole owner of a descriptor: it cannot be copied, so no two objects close the same number. A
// negative value means a failed open, which the destructor leaves alone.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Gives the caller the result of close, which can report a write error that the destructor
    // would drop. The member is cleared first, so the destructor does not close the number a
    // second time even when close fails.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

// write may take only part of the data, so the loop moves on by what was taken. A result of 0
// counts as failure, since repeating it might never end; a size of 0 succeeds without a call.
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

// The folder that holds the last step of `path`, opened without following a
// link in any step of a relative path; `name` gets the last step. -1 when a
// step is missing, not a folder or a link.
int OpenParentFolder(const std::string& path, std::string& name) {
    const std::size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (slash == std::string::npos) return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The slash stays on, so "/x" gives "/" rather than an empty folder, and each step below ends
    // at a slash that find is sure to meet. For "a/b/c.txt" the folder is "a/b/", the steps are
    // "a" and "b", and the name is "c.txt".
    const std::string folder = path.substr(0, slash + 1);
    // An absolute folder is the caller's choice; only steps below it count.
    if (folder[0] == '/') return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::size_t start = 0;
    while (dir >= 0 && start < folder.size()) {
        const std::size_t end = folder.find('/', start);
        const std::string step = folder.substr(start, end - start);
        start = end + 1;
        if (step.empty() || step == ".") continue;
        const int next = openat(dir, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The old folder is closed only after the next is opened relative to it. A failed step
        // leaves -1 in dir, which ends the loop and is returned.
        close(dir);
        dir = next;
    }
    return dir;
}

// The open file `fd` as a file of this user that nothing else names.
bool IsOwnRegularFile(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
}

}  // namespace

// lstat looks at the name itself, so a link whose target is gone still counts as existing.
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
    // The result comes from this test and not from create_directories, which returns false when
    // the folder was already there.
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
    // O_EXCL makes an existing name, even a dangling link, fail the copy. The new file takes the
    // source's permission bits without set-id or sticky bits, less the umask.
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
    // An existing file is emptied and rewritten in place and keeps its mode; 0777 or 0666, less
    // the umask, applies only to a file created here.
    Fd out(open(p->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, runnable ? 0777 : 0666));
    if (out.get() < 0) return false;
    const bool written = WriteAll(out.get(), bytes.data(), bytes.size());
    return out.Close() && written;
}

bool FileHolds(const std::wstring& path, std::span<const unsigned char> bytes) {
    const std::optional<std::string> p = Native(path);
    if (!p) return false;
    // Without O_NONBLOCK, opening a pipe of that name would wait for a writer; the regular file
    // test then turns it down.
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
        // The file may have grown since fstat, so the length is tested before memcmp can run past
        // the end of `bytes`. With 70000 bytes, reads of 65536 and 4464 bring `at` to 70000, and
        // one more byte would fail here.
        if (got > bytes.size() - at || std::memcmp(buf, bytes.data() + at, got) != 0) return false;
        at += got;
    }
}

bool ReplaceWholeFile(const std::wstring& path, std::span<const unsigned char> bytes,
                      bool runnable) {
    const std::optional<std::string> p = Native(path);
    if (!p) return false;
    const std::string fresh = *p + kFreshSuffix;
    // A leftover of an interrupted run would make the O_EXCL create below fail.
    unlink(fresh.c_str());
    Fd out(open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                runnable ? 0777 : 0666));
    if (out.get() < 0) return false;
    // Writing and closing must both succeed before the rename, so a failure leaves the old file
    // untouched, and whoever opens the path finds the old contents or the new, not a part.
    if (!WriteAll(out.get(), bytes.data(), bytes.size()) || !out.Close() ||
        rename(fresh.c_str(), p->c_str()) != 0) {
        unlink(fresh.c_str());
        return false;
    }
    return true;
}

// An empty file gives an empty string; nullopt means it could not be read, is not a regular file
// or is larger than `limit`.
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
        // Checked again because the file can grow after fstat gave its size.
        if (bytes.size() > limit) return std::nullopt;
    }
}

bool ReplaceWithCopy(const std::wstring& from, const std::wstring& to) {
    // A name nobody can have put there beforehand.
    const std::wstring fresh = to + L".new" + std::to_wstring(std::random_device{}());
    if (!CopyFileIfAbsent(from, fresh)) return false;
    const std::optional<std::string> made = Native(fresh);
    const std::optional<std::string> dst = Native(to);
    // `made` holds a value here, since the copy above already converted the same name. The rename
    // replaces an existing `to` in one step.
    if (!dst || rename(made->c_str(), dst->c_str()) != 0) {
        unlink(made->c_str());
        return false;
    }
    return true;
}

std::FILE* OpenAppendFile(const std::string& path) { return std::fopen(path.c_str(), "ab"); }

std::FILE* OpenReadFile(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::FILE* OpenOwnFile(const std::string& path, bool keep, bool& kept) {
    kept = false;
    std::string name;
    // The folder stays open throughout, so the open, the unlink and the create act in the same
    // folder even if its path is renamed meanwhile.
    Fd dir(path.empty() ? -1 : OpenParentFolder(path, name));
    if (dir.get() < 0 || name.empty() || name == "." || name == "..") return nullptr;
    int fd = -1;
    if (keep) {
        // Not blocking on a pipe of that name; the flag is taken off again.
        fd = openat(dir.get(), name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // F_SETFL leaves the access mode alone, so 0 clears O_NONBLOCK and the file stays open for
        // reading and writing. A file failing any test is closed, then removed and made anew
        // below, with `kept` still false.
        if (fd >= 0 && IsOwnRegularFile(fd) && fcntl(fd, F_SETFL, 0) == 0) {
            kept = true;
        } else if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        // A link goes itself, never what it names; a folder stays and fails the create.
        unlinkat(dir.get(), name.c_str(), 0);
        fd = openat(dir.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
    }
    if (fd < 0) return nullptr;
    // "r+b" neither truncates nor moves to the end, so a kept file is read from its start. Once
    // fdopen succeeds, the stream owns the descriptor.
    std::FILE* file = fdopen(fd, "r+b");
    if (file == nullptr) close(fd);
    return file;
}

// Flushing first keeps buffered text from landing after the cut, and seeking to 0 keeps the next
// write from leaving a gap of zero bytes at the old offset.
bool EmptyOpenFile(std::FILE* file) {
    return std::fflush(file) == 0 && std::fseek(file, 0, SEEK_SET) == 0 &&
           ftruncate(fileno(file), 0) == 0;
}

}  // namespace platform
