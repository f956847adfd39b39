// The launcher's resource module on Windows: its resource section
// (KRNLaunch.rc), after the texts that a deployment setting replaces at run
// time (LauncherStrings.cpp, generated from Strings.cmake).
#include <span>

#include "util/Resources.h"

extern const std::span<const StringEntry> kLauncherStrings;

const ResourceModule& AppResourceModule() {
    static const ResourceModule module{{}, kLauncherStrings, true};
    return module;
}
