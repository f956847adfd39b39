// The debug privilege, switched on in the process's own token. Failures are
// the caller's to ignore: the launcher runs the same without it.
#include "platform/Privilege.h"

#include <windows.h>

namespace platform {

bool EnableDebugging() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool granted = false;
    if (LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &privileges.Privileges[0].Luid) &&
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr)) {
        // Success with ERROR_NOT_ALL_ASSIGNED means the token lacks it.
        granted = GetLastError() == ERROR_SUCCESS;
    }
    CloseHandle(token);
    return granted;
}

}  // namespace platform
