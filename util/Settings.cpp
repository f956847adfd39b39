#include "util/Settings.h"

#include <cstdlib>

#include "BuildSettings.h"
#include "platform/Paths.h"

namespace settings {
namespace {

std::string FromEnv(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return (v != nullptr && *v != '\0') ? std::string(v) : std::string(fallback);
}

}  // namespace

std::string PageUrl() { return FromEnv("KRN_PAGE_URL", build_settings::kPageUrl); }
std::string ReportUrl() { return FromEnv("KRN_REPORT_URL", build_settings::kReportUrl); }
std::string ConfigUrl() { return FromEnv("KRN_CONFIG_URL", build_settings::kConfigUrl); }
std::string ReportKey() { return FromEnv("KRN_REPORT_KEY", build_settings::kReportKey); }
std::string CaFile() { return FromEnv("KRN_CA_FILE", build_settings::kCaFile); }
std::string GameRunner() { return FromEnv("KRN_GAME_RUNNER", build_settings::kGameRunner); }

std::string InstallDir() {
    std::string dir = FromEnv("KRN_INSTALL_DIR", "");
    if (dir.empty()) {
        // Without HOME the user database names the home directory; a shared
        // directory such as /tmp is never a fallback. No home at all: no
        // install directory, and the launcher works where it was started.
        std::string home = FromEnv("HOME", "");
        if (home.empty()) home = platform::UserHomeDirectory();
        if (home.empty()) return {};
        dir = home + "/Games/kestrel52/qor";
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

}  // namespace settings
