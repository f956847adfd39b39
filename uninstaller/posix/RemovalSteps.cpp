// The removal steps on POSIX systems: a shell script doing what the batch
// script does, with the launcher copies found by their content.
#include "uninstaller/RemovalSteps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "uninstaller/DeleteScript.h"
#include "uninstaller/LauncherCopies.h"

namespace uninstaller {
namespace {

// The script's file as written, so that only that file is started.
struct stat g_script {};

// Reports why the script cannot be written (from errno); always false.
bool Stop(const char* what) {
    std::fprintf(stderr, "uninstaller stops: %s the removal script %s: %s\n", what,
                 kShellScriptName, std::strerror(errno));
    return false;
}

}  // namespace

bool EnterOwnDirectory() {
    const std::string exe = platform::ExecutablePathBytes();
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string dir = slash == 0 ? "/" : exe.substr(0, slash);
    return chdir(dir.c_str()) == 0;
}

// The shell's association-change notification has no counterpart here.
void NotifyAssociationsChanged() {}

bool WriteRemovalScript(const std::optional<std::wstring>& desktopFolder) {
    // File names are UTF-8 bytes on this platform, so the path goes into the
    // script as UTF-8; a path that cannot be converted counts as unread.
    std::optional<std::string> desktop;
    if (desktopFolder) desktop = platform::WideToUtf8(*desktopFolder);
    const std::wstring dataHome = platform::DataHomeDirectory();
    std::optional<std::string> data;
    if (!dataHome.empty()) data = platform::WideToUtf8(dataHome);
    const std::string bytes = ShellScript(desktop, data, FindLauncherCopies("."));

    // A file a package left at the name (read-only, or a link to another
    // file) is never written through nor run: it goes, and the script is a
    // new file.
    if (unlink(kShellScriptName) != 0 && errno != ENOENT) return Stop("cannot remove");
    const int fd =
        open(kShellScriptName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) return Stop("cannot create");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool whole = done == bytes.size() && fstat(fd, &g_script) == 0;
    const int error = errno;
    if (close(fd) == 0 && whole) return true;
    if (!whole) errno = error;
    const bool stopped = Stop("cannot write");
    unlink(kShellScriptName);  // a part of the script is never left to run
    return stopped;
}

// Neither has the shell's item-deleted notification a counterpart here.
void NotifyOwnExecutableDeleted() {}

bool StartRemovalScript() {
    struct stat now {};
    if (lstat(kShellScriptName, &now) != 0 || now.st_dev != g_script.st_dev ||
        now.st_ino != g_script.st_ino) {
        std::fprintf(stderr, "uninstaller stops: %s is no longer the script it wrote\n",
                     kShellScriptName);
        return false;
    }
    return platform::StartDetached({"/bin/sh", kShellScriptPath});
}

}  // namespace uninstaller
