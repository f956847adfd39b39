// Files on Windows: wide-character names straight to the file API.
#include "platform/Files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <system_error>

#include "platform/CodePage.h"

namespace platform {
namespace {

struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
using File = std::unique_ptr<void, HandleCloser>;

bool WriteAll(HANDLE file, std::span<const unsigned char> bytes) {
    while (!bytes.empty()) {
        const DWORD chunk =
            bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes = bytes.subspan(written);
    }
    return true;
}

bool WriteNew(const std::wstring& path, DWORD disposition, std::span<const unsigned char> bytes) {
    File out(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (out.get() == INVALID_HANDLE_VALUE) return false;
    const bool written = WriteAll(out.get(), bytes);
    return CloseHandle(out.release()) && written;
}

// `path` itself opened for reading when it is a regular file on disk, with
// its size; an invalid handle otherwise. The link itself, not what it names;
// a device or pipe is refused by type before anything is read from it.
File OpenRegularFile(const std::wstring& path, std::uint64_t& size) {
    File in(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (in.get() == INVALID_HANDLE_VALUE || GetFileType(in.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(in.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return File(INVALID_HANDLE_VALUE);
    }
    size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return in;
}

// Whether a step of the relative folder part of `path` is a link or junction
// (or missing); an absolute folder is the caller's choice.
bool RelativeStepIsLink(const std::wstring& path) {
    if (path.empty() || path[0] == L'\\' || path[0] == L'/' ||
        (path.size() > 1 && path[1] == L':')) {
        return false;
    }
    for (std::size_t at = path.find_first_of(L"\\/"); at != std::wstring::npos;
         at = path.find_first_of(L"\\/", at + 1)) {
        const std::wstring step = path.substr(0, at);
        if (step.empty() || step == L".") continue;
        const DWORD attributes = GetFileAttributesW(step.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return true;
        }
    }
    return false;
}

// The open handle as a plain file on disk with no other name.
bool IsOwnRegularFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
               0 &&
           info.nNumberOfLinks == 1;
}

}  // namespace

bool PathExists(const std::wstring& path) {
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CreateDirectoryTree(const std::wstring& path) {
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path), ec);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ChangeCurrentDirectory(const std::wstring& path) {
    return !path.empty() && SetCurrentDirectoryW(path.c_str());
}

bool CopyFileIfAbsent(const std::wstring& from, const std::wstring& to) {
    if (from.empty() || to.empty() || PathExists(to)) return false;
    if (CopyFileW(from.c_str(), to.c_str(), TRUE)) return true;
    // A half copy left in place would block every later copy; what was there
    // before (another copy won the race) is not ours to remove.
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) DeleteFileW(to.c_str());
    return false;
}

// Whether a file may be started or loaded is a matter of its name here.
bool WriteWholeFile(const std::wstring& path, std::span<const unsigned char> bytes,
                    bool /*runnable*/) {
    return !path.empty() && WriteNew(path, CREATE_ALWAYS, bytes);
}

bool FileHolds(const std::wstring& path, std::span<const unsigned char> bytes) {
    if (path.empty()) return false;
    std::uint64_t size = 0;
    File in = OpenRegularFile(path, size);
    if (in.get() == INVALID_HANDLE_VALUE || size != bytes.size()) return false;
    unsigned char buf[1 << 16];
    std::size_t at = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in.get(), buf, sizeof buf, &got, nullptr)) return false;
        if (got == 0) return at == bytes.size();
        if (got > bytes.size() - at || std::memcmp(buf, bytes.data() + at, got) != 0) return false;
        at += got;
    }
}

bool ReplaceWholeFile(const std::wstring& path, std::span<const unsigned char> bytes,
                      bool /*runnable*/) {
    if (path.empty()) return false;
    const std::wstring fresh =
        path + std::wstring(kFreshSuffix, kFreshSuffix + sizeof kFreshSuffix - 1);
    DeleteFileW(fresh.c_str());
    // Renaming over a link replaces the link, never what it points at.
    if (!WriteNew(fresh, CREATE_NEW, bytes) ||
        !MoveFileExW(fresh.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(fresh.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> ReadRegularFile(const std::wstring& path, std::uint64_t limit) {
    if (path.empty()) return std::nullopt;
    std::uint64_t size = 0;
    File in = OpenRegularFile(path, size);
    if (in.get() == INVALID_HANDLE_VALUE || size > limit) return std::nullopt;
    std::string bytes;
    char buf[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in.get(), buf, sizeof buf, &got, nullptr)) return std::nullopt;
        if (got == 0) return bytes;
        bytes.append(buf, got);
        if (bytes.size() > limit) return std::nullopt;
    }
}

bool ReplaceWithCopy(const std::wstring& from, const std::wstring& to) {
    // A name nobody can have put there beforehand.
    const std::wstring fresh = to + L".new" + std::to_wstring(std::random_device{}());
    if (!CopyFileIfAbsent(from, fresh)) return false;
    if (!MoveFileExW(fresh.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(fresh.c_str());
        return false;
    }
    return true;
}

std::FILE* OpenAppendFile(const std::string& path) {
    const std::optional<std::wstring> wide = Utf8ToWide(path);
    return wide && !wide->empty() ? _wfopen(wide->c_str(), L"ab") : nullptr;
}

std::FILE* OpenReadFile(const std::string& path) {
    const std::optional<std::wstring> wide = Utf8ToWide(path);
    return wide && !wide->empty() ? _wfopen(wide->c_str(), L"rb") : nullptr;
}

bool RemoveFile(const std::string& path) {
    const std::optional<std::wstring> wide = Utf8ToWide(path);
    return wide && !wide->empty() && DeleteFileW(wide->c_str()) != FALSE;
}

std::FILE* OpenOwnFile(const std::string& path, bool keep, bool& kept) {
    kept = false;
    const std::optional<std::wstring> wide = Utf8ToWide(path);
    if (!wide || wide->empty() || RelativeStepIsLink(*wide)) return nullptr;
    constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
    constexpr DWORD kShare = FILE_SHARE_READ;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (keep) {
        file = CreateFileW(wide->c_str(), kAccess, kShare, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE && IsOwnRegularFile(file)) {
            kept = true;
        } else if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            file = INVALID_HANDLE_VALUE;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        // A link goes itself, never what it names; a folder stays and fails the create.
        SetFileAttributesW(wide->c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(wide->c_str());
        file = CreateFileW(wide->c_str(), kAccess, kShare, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "r+b");
    if (stream == nullptr) _close(fd);
    return stream;
}

bool EmptyOpenFile(std::FILE* file) {
    return std::fflush(file) == 0 && std::fseek(file, 0, SEEK_SET) == 0 &&
           _chsize_s(_fileno(file), 0) == 0;
}

}  // namespace platform
