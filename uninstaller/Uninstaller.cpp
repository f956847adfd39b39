// The uninstaller's steps, in their fixed order. It shows nothing and ignores
// every failure except that of finding its own directory and of writing its
// removal script (which it reports on standard error).
#include "uninstaller/Uninstaller.h"

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "uninstaller/RemovalSteps.h"
#include "util/InstallLayout.h"
#include "util/Text.h"

namespace uninstaller {
namespace {

constexpr wchar_t kShellFoldersKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr wchar_t kDesktopValue[] = L"Desktop";
// The value is read into 260 characters with a limit of 518 bytes, terminator included.
constexpr std::size_t kDesktopMaxChars = 518 / sizeof(char16_t) - 1;

}  // namespace

std::optional<std::wstring> ReadDesktopFolder() {
    std::wstring folder = platform::RegistryGetString(platform::RegistryRoot::kCurrentUser,
                                                      kShellFoldersKey, kDesktopValue)
                              .value_or(L"");
    if (folder.empty()) folder = platform::DesktopDirectory();
    if (folder.empty() || folder.size() > kDesktopMaxChars) return std::nullopt;
    return folder;
}

bool IsLauncherInstallDirectory() {
    return platform::PathExists(std::wstring(L"./") + kInstanceLockNameWide);
}

int Run() {
    // Started anywhere else, the script would remove that directory's files.
    if (!EnterOwnDirectory()) return kExitCode;
    // Nor anywhere but a directory the launcher installed to: a copy of
    // uninst.exe in the downloads folder would remove every program there.
    if (!IsLauncherInstallDirectory()) return kExitCode;

    platform::RegistryDeleteKey(platform::RegistryRoot::kCurrentUser,
                                LoadAppString(kUninstallKeyTextId));
    NotifyAssociationsChanged();
    if (!WriteRemovalScript(ReadDesktopFolder())) return kExitCode;
    platform::RaiseOwnPriority();
    NotifyOwnExecutableDeleted();
    StartRemovalScript();
    return kExitCode;
}

}  // namespace uninstaller
