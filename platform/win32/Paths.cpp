// Paths on Windows. Wide text is the file system's own; the narrow forms are
// UTF-8 (platform/CodePage.h).
#include "platform/Paths.h"

#include <shlobj.h>
#include <userenv.h>
#include <windows.h>

#include "platform/CodePage.h"

namespace platform {
namespace {

std::string Narrow(const std::wstring& text) { return WideToUtf8(text).value_or(""); }

}  // namespace

std::wstring ExecutablePath() {
    // The path may exceed MAX_PATH; a full buffer means it was cut.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

std::string ExecutablePathBytes() { return Narrow(ExecutablePath()); }

std::wstring ExecutableFileName() {
    // The loader gives "\"; a path may hold "/" as well.
    const std::wstring path = ExecutablePath();
    return path.substr(path.find_last_of(L"\\/") + 1);
}

std::wstring CurrentDirectory() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return {};
    std::wstring dir(size, L'\0');
    const DWORD n = GetCurrentDirectoryW(size, dir.data());
    if (n == 0 || n >= size) return {};
    dir.resize(n);
    return dir;
}

std::string CurrentDirectoryBytes() { return Narrow(CurrentDirectory()); }

std::string UserHomeDirectory() {
    // The profile directory from the account's profile, not %USERPROFILE%.
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetUserProfileDirectoryW(token, nullptr, &size);
    std::wstring dir(size, L'\0');
    const bool ok = size > 0 && GetUserProfileDirectoryW(token, dir.data(), &size);
    CloseHandle(token);
    if (!ok) return {};
    dir.resize(wcsnlen(dir.c_str(), dir.size()));
    return Narrow(dir);
}

std::wstring DesktopDirectory() {
    wchar_t dir[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, dir, CSIDL_DESKTOPDIRECTORY, FALSE)) return {};
    std::wstring path(dir);
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

std::wstring DefaultInstallDirectory() { return L"C:\\Games\\kestrel52\\qor"; }

std::optional<std::wstring> EnvironmentText(const char* name) {
    // The wide environment: the narrow one is the ANSI code page's copy.
    std::wstring wideName;
    for (const char* c = name; *c != '\0'; ++c) wideName.push_back(static_cast<unsigned char>(*c));
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD n = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    if (n == 0 || n >= size) return std::nullopt;
    value.resize(n);
    return value;
}

bool IsPathSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring JoinPath(const std::wstring& dir, const std::wstring& name) {
    if (dir.empty() || IsPathSeparator(dir.back())) return dir + name;
    return dir + L'\\' + name;
}

std::string NarrowPath(const std::wstring& path) { return Narrow(path); }

// Menu entries and theme icons belong to the Linux desktops; Windows has the
// desktop shortcut only.
std::wstring DataHomeDirectory() { return {}; }

}  // namespace platform
