// The uninstaller's steps, in their fixed order. It shows nothing, logs
// nothing and ignores every failure except that of finding its own directory.
#include "uninstaller/Uninstaller.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "uninstaller/DeleteScript.h"
#include "uninstaller/LauncherCopies.h"
#include "util/Text.h"

namespace uninstaller {
namespace {

constexpr wchar_t kShellFoldersKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr wchar_t kDesktopValue[] = L"Desktop";
// The value is read into 260 characters with a limit of 518 bytes, terminator included.
constexpr std::size_t kDesktopMaxChars = 518 / sizeof(char16_t) - 1;

// The script removes files relative to the current directory, so it must be
// the one holding this executable, wherever the uninstaller was started from.
bool EnterOwnDirectory() {
    const std::string exe = platform::ExecutablePathBytes();
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string dir = slash == 0 ? "/" : exe.substr(0, slash);
    return chdir(dir.c_str()) == 0;
}

// Writes the script as a new file, or empties and rewrites an existing one.
void WriteScript(const std::string& bytes) {
    const int fd = open(kShellScriptName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

}  // namespace

std::optional<std::wstring> ReadDesktopFolder() {
    std::wstring folder = platform::RegistryGetString(platform::RegistryRoot::kCurrentUser,
                                                      kShellFoldersKey, kDesktopValue)
                              .value_or(L"");
    if (folder.empty()) folder = platform::DesktopDirectory();
    if (folder.empty() || folder.size() > kDesktopMaxChars) return std::nullopt;
    return folder;
}

int Run() {
    // Started anywhere else, the script would remove that directory's files.
    if (!EnterOwnDirectory()) return kExitCode;

    platform::RegistryDeleteKey(platform::RegistryRoot::kCurrentUser,
                                LoadAppString(kUninstallKeyTextId));
    // The shell's association-change notification has no counterpart here.

    // File names are UTF-8 bytes on this platform, so the path goes into the
    // script as UTF-8; a path that cannot be converted counts as unread.
    std::optional<std::string> desktop;
    if (const std::optional<std::wstring> folder = ReadDesktopFolder()) {
        desktop = platform::WideToUtf8(*folder);
    }
    const std::wstring dataHome = platform::DataHomeDirectory();
    std::optional<std::string> data;
    if (!dataHome.empty()) data = platform::WideToUtf8(dataHome);
    WriteScript(ShellScript(desktop, data, FindLauncherCopies(".")));

    platform::RaiseOwnPriority();
    // Neither has the shell's item-deleted notification a counterpart here.
    platform::StartDetached({"/bin/sh", kShellScriptPath});
    return kExitCode;
}

}  // namespace uninstaller
