// This run's decision on its work directory, made once at start-up.
#include "app/DirectoryTrust.h"

#include <optional>

#include "log/Log.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "util/Settings.h"

namespace {

// This run's decision on the install directory.
struct WorkDirectories {
    std::string install;       // its real path, when it is the one in use
    std::string refusal;       // why it was refused; empty when it was not
    std::string real;          // its real path when it was refused
    std::string startRefusal;  // why the start directory was refused too
    std::string work;          // the real path of the directory in use, when there is one
};

WorkDirectories& Decided() {
    static WorkDirectories decided;
    return decided;
}

}  // namespace

std::string TrustedInstallDirectory() {
    const std::string path = settings::InstallDir();
    if (path.empty()) return {};
    std::string real = platform::RealDirectoryPath(path);
    // A name the file seam cannot carry counts as no directory at all.
    if (real.empty() || !platform::Utf8ToWide(real) || platform::UntrustedDirectoryReason(real)) {
        return {};
    }
    return real;
}

void PrepareInstallDirectory() {
    WorkDirectories& decided = Decided();
    decided = {};
    const std::string path = settings::InstallDir();
    if (!path.empty()) {
        if (!platform::PathExists(platform::Utf8ToWide(path).value_or(L""))) {
            platform::CreatePrivateDirectoryTree(path);
        }
        // Resolved once: every later use (the copy, the shortcut, the menu
        // entry, the lock) names the folder that was checked, whatever a link
        // on the way is made to point at later.
        const std::string real = platform::RealDirectoryPath(path);
        const std::optional<std::wstring> wide = platform::Utf8ToWide(real);
        // Another user who can write here could swap the launcher, the engine
        // or the game under us: such a directory is not used at all.
        if (std::optional<std::string> reason =
                real.empty() ? std::nullopt : platform::UntrustedDirectoryReason(real)) {
            decided.refusal = *std::move(reason);
            decided.real = real;
        } else if (wide && !wide->empty() && platform::ChangeCurrentDirectory(*wide)) {
            decided.install = real;
            decided.work = real;
            return;
        }
    }
    // No install directory to use: the directory the launcher was started in
    // takes its place, under the same rule.
    const std::string start = platform::CurrentDirectoryBytes();
    if (std::optional<std::string> reason = start.empty()
                                                ? std::optional<std::string>("not to be examined")
                                                : platform::UntrustedDirectoryReason(start)) {
        decided.startRefusal = *std::move(reason);
    } else {
        decided.work = platform::RealDirectoryPath(start);
    }
}

std::string WorkDirectory() { return Decided().work; }

std::string LikelyWorkDirectory() {
    if (std::string install = TrustedInstallDirectory(); !install.empty()) return install;
    const std::string start = platform::RealDirectoryPath(platform::CurrentDirectoryBytes());
    if (start.empty() || !platform::Utf8ToWide(start) ||
        platform::UntrustedDirectoryReason(start)) {
        return {};
    }
    return start;
}

std::string InstallDirectory() { return Decided().install; }

bool InstallDirectoryRefused() { return !Decided().refusal.empty(); }

bool WorkDirectoryTrusted() { return Decided().startRefusal.empty(); }

std::vector<std::string> WorkDirectoryRefusals() {
    std::vector<std::string> lines;
    const WorkDirectories& decided = Decided();
    if (!decided.refusal.empty()) {
        std::string line = "install dir refused:" + settings::InstallDir();
        if (decided.real != settings::InstallDir()) line += " (" + decided.real + ")";
        lines.push_back(line + " is " + decided.refusal);
    }
    if (!decided.startRefusal.empty()) {
        lines.push_back("start dir refused:" + platform::CurrentDirectoryBytes() + " is " +
                        decided.startRefusal);
    }
    return lines;
}

void LogInstallDirectoryRefusal() {
    for (const std::string& line : WorkDirectoryRefusals()) LOGI(line);
}
