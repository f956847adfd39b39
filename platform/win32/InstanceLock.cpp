// The instance lock as a byte-range lock far beyond the file's contents, so
// the holder's process id stays readable; the system drops the lock when the
// process ends, however it ends.
#include "platform/InstanceLock.h"

#include <windows.h>

#include <atomic>
#include <string_view>

#include "platform/CodePage.h"

namespace platform {
namespace {

std::atomic<HANDLE> g_held{INVALID_HANDLE_VALUE};

// The locked range: one byte at 2^62, which no lock file ever reaches.
constexpr DWORD kLockOffsetHigh = 0x40000000;

// The text replaces the file's: written over the old one, then cut to its length.
void WriteLockText(HANDLE file, const std::string& text) {
    OVERLAPPED at{};
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, &at);
    SetFilePointer(file, static_cast<LONG>(text.size()), nullptr, FILE_BEGIN);
    SetEndOfFile(file);
}

}  // namespace

InstanceLockResult TakeInstanceLock(const std::wstring& path) {
    // Not inheritable: the game started later must not keep the lock alive.
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, never its target.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return InstanceLockResult::kUnavailable;
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING
                   ? InstanceLockResult::kBusy
                   : InstanceLockResult::kUnavailable;
    }
    // The handle stays open on purpose: it holds the lock.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    WriteLockText(file, InstanceLockText({static_cast<long>(GetCurrentProcessId()), 0}));
    const HANDLE previous = g_held.exchange(file);
    if (previous != INVALID_HANDLE_VALUE) CloseHandle(previous);
    return InstanceLockResult::kHeld;
}

void ReleaseInstanceLock() {
    const HANDLE file = g_held.exchange(INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

void PublishInstanceWindow(std::int64_t window) {
    const HANDLE file = g_held.load();
    if (file == INVALID_HANDLE_VALUE) return;
    WriteLockText(file, InstanceLockText({static_cast<long>(GetCurrentProcessId()), window}));
}

std::optional<InstanceLockHolder> InstanceLockOwner(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    char buf[64];
    DWORD n = 0;
    const bool read = ReadFile(file, buf, sizeof buf, &n, nullptr);
    CloseHandle(file);
    if (!read || n == 0) return std::nullopt;
    return ParseInstanceLockOwner(std::string_view(buf, n));
}

// The narrow forms name the file by its UTF-8 text.
InstanceLockResult TakeInstanceLock(const std::string& path) {
    const std::optional<std::wstring> wide = Utf8ToWide(path);
    return wide ? TakeInstanceLock(*wide) : InstanceLockResult::kUnavailable;
}

std::optional<InstanceLockHolder> InstanceLockOwner(const std::string& path) {
    const std::optional<std::wstring> wide = Utf8ToWide(path);
    return wide ? InstanceLockOwner(*wide) : std::nullopt;
}

}  // namespace platform
