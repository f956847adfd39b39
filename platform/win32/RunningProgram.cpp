// Running programs on Windows: the image file of every process this user
// may query.
#include "platform/RunningProgram.h"

#include <windows.h>
// windows.h first: tlhelp32.h needs its types.
#include <tlhelp32.h>

#include <string>

#include "platform/CodePage.h"

namespace platform {

namespace {

// Makes the path absolute against the current directory, because the image names it is compared
// with are full paths. Empty means bad UTF-8, an empty path or no fit: when the buffer is too
// small the call returns the size it needs, hence the check against 32768.
std::wstring FullPath(const std::string& path) {
    const std::optional<std::wstring> wide = Utf8ToWide(path);
    if (!wide || wide->empty()) return {};
    wchar_t full[32768];
    const DWORD size = GetFullPathNameW(wide->c_str(), 32768, full, nullptr);
    if (size == 0 || size >= 32768) return {};
    return std::wstring(full, size);
}

}  // namespace

bool ProgramFileRunning(const std::string& path) {
    const std::wstring target = FullPath(path);
    if (target.empty() || GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    bool running = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !running;
         more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        // A process that may not be opened is skipped, so it never counts as running.
        if (process == nullptr) continue;
        wchar_t image[32768];
        // Capacity going in, length without the terminator coming out, so it is set anew for each
        // process.
        DWORD size = 32768;
        if (QueryFullProcessImageNameW(process, 0, image, &size)) {
            // Ordinal comparison ignoring case: C:\Qor\A.exe equals c:\qor\a.EXE.
            running = CompareStringOrdinal(image, static_cast<int>(size), target.c_str(),
                                           static_cast<int>(target.size()), TRUE) == CSTR_EQUAL;
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return running;
}

}  // namespace platform
