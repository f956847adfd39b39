// The install layout: the names inside the install directory that the
// launcher and the uninstaller know, relative to it with '/' between steps
// (the launcher works in the install directory once it is prepared).
#pragma once

#include <string>
#include <vector>

#include "platform/Files.h"

// The launcher's folder: the engine, the logs, the downloaded package and, in
// the usual configuration ("path": "./qor"), the game.
inline constexpr char kPayloadFolder[] = "./qor";
inline constexpr wchar_t kPayloadFolderWide[] = L"./qor";
// Where the package named `name` is downloaded to (the configuration's
// m_strPackagePath).
inline std::string PackagePathFor(const std::string& name) {
    return std::string(kPayloadFolder) + "/" + name;
}
// The archive engine as written from payload 141.
inline constexpr char kEnginePath[] = "./qor/7za.dll";
inline constexpr wchar_t kEngineLibraryPath[] = L"./qor/7za.dll";
// The log files' folder.
inline constexpr char kLogFolder[] = "./qor/logs";
// The uninstaller, beside the launcher's copy.
inline constexpr char kUninstallerName[] = "uninst.exe";
inline constexpr wchar_t kUninstallerPath[] = L"uninst.exe";

// The lock file every run of the launcher takes in its install directory; it
// stays after the run, and the removal script leaves it. The uninstaller
// works only in a directory that holds it.
inline constexpr char kInstanceLockName[] = "KRNLaunch.lock";
inline constexpr wchar_t kInstanceLockFileName[] = L"KRNLaunch.lock";

// The game's executable, in the game directory of the configuration.
inline constexpr char kGameExecutable[] = "qor.exe";
inline std::string GameExecutablePath(const std::string& gameDir) {
    return gameDir + "/" + kGameExecutable;
}

// The launcher's own places with fixed names (the engine and the name it is
// rewritten through, the logs, the lock, the uninstaller): a package never
// creates or replaces them, nor links to them, and the package is never
// stored as one of them. The launcher's own copy, named after the running
// launcher, comes on top of these (LauncherOwnedPaths).
inline std::vector<std::string> FixedOwnedPlaces() {
    return {kEnginePath, std::string(kEnginePath) + platform::kFreshSuffix, kLogFolder,
            kInstanceLockName, kUninstallerName};
}
