// The launcher's resource module: the files and texts generated from res/
// (LauncherFiles.cpp, LauncherStrings.cpp from Strings.cmake). Server
// addresses come from the deployment settings, so a deployment changes them
// without a rebuild.
#include <span>

#include "util/Resources.h"

extern const ResourceEntry kLauncherFiles[];
extern const std::size_t kLauncherFiles_count;
extern const std::span<const StringEntry> kLauncherStrings;

const ResourceModule& AppResourceModule() {
    static const ResourceModule module{{kLauncherFiles, kLauncherFiles_count}, kLauncherStrings};
    return module;
}
