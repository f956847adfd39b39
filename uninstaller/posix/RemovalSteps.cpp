// The removal steps on POSIX systems: a shell script doing what the batch
// script does, with the launcher copies found by their content.
#include "uninstaller/RemovalSteps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "uninstaller/DeleteScript.h"
#include "uninstaller/LauncherCopies.h"

namespace uninstaller {

bool EnterOwnDirectory() {
    const std::string exe = platform::ExecutablePathBytes();
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string dir = slash == 0 ? "/" : exe.substr(0, slash);
    return chdir(dir.c_str()) == 0;
}

// The shell's association-change notification has no counterpart here.
void NotifyAssociationsChanged() {}

void WriteRemovalScript(const std::optional<std::wstring>& desktopFolder) {
    // File names are UTF-8 bytes on this platform, so the path goes into the
    // script as UTF-8; a path that cannot be converted counts as unread.
    std::optional<std::string> desktop;
    if (desktopFolder) desktop = platform::WideToUtf8(*desktopFolder);
    const std::wstring dataHome = platform::DataHomeDirectory();
    std::optional<std::string> data;
    if (!dataHome.empty()) data = platform::WideToUtf8(dataHome);
    const std::string bytes = ShellScript(desktop, data, FindLauncherCopies("."));

    // A new file, or an existing one emptied and rewritten.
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

// Neither has the shell's item-deleted notification a counterpart here.
void NotifyOwnExecutableDeleted() {}

void StartRemovalScript() { platform::StartDetached({"/bin/sh", kShellScriptPath}); }

}  // namespace uninstaller
