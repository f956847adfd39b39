// The install layout: the names inside the install directory that the
// launcher, the uninstaller and krn-publish know, relative to it with '/'
// between steps (the launcher works in the install directory once it is
// prepared). Every such name is written here once; the nested ones are
// joined from their folder's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace install_layout {

// A name joined at compile time, narrow or wide (the names are ASCII).
template <typename Char, std::size_t N>
struct Name {
    Char text[N] = {};
};

// The parts one after the other (each a string literal or a Name's text).
template <typename Char, std::size_t... N>
constexpr Name<Char, (N + ...) - sizeof...(N) + 1> Join(const char (&... parts)[N]) {
    Name<Char, (N + ...) - sizeof...(N) + 1> name;
    std::size_t at = 0;
    const auto append = [&](const char* part, std::size_t size) {
        for (std::size_t i = 0; i + 1 < size; ++i) name.text[at++] = static_cast<Char>(part[i]);
    };
    (append(parts, N), ...);
    return name;
}

// The joined names' storage; the names below refer to it.
inline constexpr char kPayloadFolderName[] = "qor";
inline constexpr char kUninstallerName[] = "uninst.exe";
inline constexpr char kInstanceLockName[] = "KRNLaunch.lock";
inline constexpr auto payloadFolder = Join<char>("./", kPayloadFolderName);
inline constexpr auto payloadFolderWide = Join<wchar_t>(payloadFolder.text);
inline constexpr auto enginePath = Join<char>(payloadFolder.text, "/7za.dll");
inline constexpr auto enginePathWide = Join<wchar_t>(enginePath.text);
inline constexpr auto logFolder = Join<char>(payloadFolder.text, "/logs");
inline constexpr auto releaseFolder = Join<char>(payloadFolder.text, "/release");
inline constexpr auto recordPath = Join<char>(releaseFolder.text, "/installed.json");
inline constexpr auto switchPath = Join<char>(releaseFolder.text, "/switch.json");
inline constexpr auto stagingMark = Join<char>(releaseFolder.text, "/staging");
inline constexpr auto uninstallerNameWide = Join<wchar_t>(kUninstallerName);
inline constexpr auto instanceLockNameWide = Join<wchar_t>(kInstanceLockName);

}  // namespace install_layout

// The launcher's folder: the engine, the logs, the downloaded package, the
// record of the installed release and, in the usual configuration ("path":
// "./qor"), the game. The removal script names it without "./".
using install_layout::kPayloadFolderName;
inline constexpr auto& kPayloadFolder = install_layout::payloadFolder.text;  // "./qor"
inline constexpr auto& kPayloadFolderWide = install_layout::payloadFolderWide.text;
// Where the package named `name` is downloaded to (the configuration's
// m_strPackagePath).
inline std::string PackagePathFor(const std::string& name) {
    return std::string(kPayloadFolder) + "/" + name;
}
// The archive engine as written from payload 141: "./qor/7za.dll".
inline constexpr auto& kEnginePath = install_layout::enginePath.text;
inline constexpr auto& kEnginePathWide = install_layout::enginePathWide.text;
// The log files' folder: "./qor/logs".
inline constexpr auto& kLogFolder = install_layout::logFolder.text;
// The launcher's record of the installed release and what an update in
// progress writes there: "./qor/release" with "installed.json", the switch's
// plan "switch.json" and the mark "staging" while new files are unpacked.
inline constexpr auto& kReleaseFolder = install_layout::releaseFolder.text;
inline constexpr auto& kRecordPath = install_layout::recordPath.text;
inline constexpr auto& kSwitchPath = install_layout::switchPath.text;
inline constexpr auto& kStagingMark = install_layout::stagingMark.text;
// The uninstaller, beside the launcher's copy.
using install_layout::kUninstallerName;
inline constexpr auto& kUninstallerNameWide = install_layout::uninstallerNameWide.text;

// The lock file every run of the launcher takes in its install directory; it
// stays after the run, and the removal script leaves it. The uninstaller
// works only in a directory that holds it.
using install_layout::kInstanceLockName;
inline constexpr auto& kInstanceLockNameWide = install_layout::instanceLockNameWide.text;

// The game's executable, in the game directory of the configuration.
inline constexpr char kGameExecutable[] = "qor.exe";
inline std::string GameExecutablePath(const std::string& gameDir) {
    return gameDir + "/" + kGameExecutable;
}

// In the game directory while an update is under way: a new version's file
// is unpacked beside its place (name + kStagedSuffix) and the file it
// replaces goes aside (name + kReplacedSuffix). A package never holds such a
// name, nor the name of its own list of files (kManifestName, the list a
// package made by krn-publish carries).
inline constexpr char kStagedSuffix[] = ".krn-new";
inline constexpr char kReplacedSuffix[] = ".krn-old";
inline constexpr char kManifestName[] = ".krn-manifest.json";

// The launcher's own places with fixed names (the engine and the name it is
// rewritten through, the logs, the lock, the uninstaller): a package never
// creates or replaces them, nor links to them, and the package is never
// stored as one of them. The launcher's own copy, named after the running
// launcher, comes on top of these (LauncherOwnedPaths).
inline std::vector<std::string> FixedOwnedPlaces() {
    return {kEnginePath, std::string(kEnginePath) + platform::kFreshSuffix, kLogFolder,
            kInstanceLockName, kUninstallerName};
}
