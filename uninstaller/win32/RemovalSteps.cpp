// The removal steps on Windows: "DeleteBat.bat" started through the shell,
// which tells Explorer about the changes as they happen.
#include "uninstaller/RemovalSteps.h"

#include <windows.h>
// shlobj.h needs the types of windows.h.
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>

#include "platform/Paths.h"
#include "uninstaller/DeleteScript.h"

namespace uninstaller {
namespace {

constexpr wchar_t kBatchFile[] = L".\\DeleteBat.bat";

// The script as written, open for reading only and shared for nothing else,
// so that only that file is started.
HANDLE g_script = INVALID_HANDLE_VALUE;

// Reports why the script cannot be written (from GetLastError); always false.
bool Stop(const char* what) {
    std::fprintf(stderr, "uninstaller stops: %s the removal script DeleteBat.bat: error %lu\n",
                 what, GetLastError());
    return false;
}

}  // namespace

bool EnterOwnDirectory() {
    const std::wstring exe = platform::ExecutablePath();
    const std::size_t separator = exe.find_last_of(L"\\/");
    if (separator == std::wstring::npos) return false;
    return SetCurrentDirectoryW(exe.substr(0, separator + 1).c_str()) != FALSE;
}

void NotifyAssociationsChanged() {
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

bool WriteRemovalScript(const std::optional<std::wstring>& desktopFolder) {
    // A desktop path the thread's code page cannot hold would name another
    // file in the script: the fallback, which names none, is used instead.
    std::optional<std::string> script;
    if (desktopFolder) script = MainBatchScript(*desktopFolder);
    if (!script) script = FallbackBatchScript();

    // A file a package left at the name (read-only, or a link) is never
    // written through nor run: it goes, and the script is a new file.
    SetFileAttributesW(kBatchFile, FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileW(kBatchFile) && GetLastError() != ERROR_FILE_NOT_FOUND)
        return Stop("cannot remove");
    HANDLE file = CreateFileW(kBatchFile, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Stop("cannot create");
    DWORD written = 0;
    const bool whole =
        WriteFile(file, script->data(), static_cast<DWORD>(script->size()), &written, nullptr) &&
        written == script->size();
    const DWORD error = GetLastError();
    if (CloseHandle(file) && whole) {
        // Held open until the uninstaller ends: the name cannot be given to
        // another file before the shell has started this one.
        g_script = CreateFileW(kBatchFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (g_script != INVALID_HANDLE_VALUE) return true;
        return Stop("cannot hold");
    }
    if (!whole) SetLastError(error);
    const bool stopped = Stop("cannot write");
    DeleteFileW(kBatchFile);  // a part of the script is never left to run
    return stopped;
}

void NotifyOwnExecutableDeleted() {
    // The path in the form the flag announces: SHCNF_PATHW reads wide text.
    const std::wstring exe = platform::ExecutablePath();
    SHChangeNotify(SHCNE_DELETE, SHCNF_PATHW, exe.c_str(), nullptr);
}

bool StartRemovalScript() {
    // ShellExecuteW gives a number above 32 on success.
    return reinterpret_cast<INT_PTR>(
               ShellExecuteW(nullptr, L"open", kBatchFile, nullptr, nullptr, SW_HIDE)) > 32;
}

}  // namespace uninstaller
