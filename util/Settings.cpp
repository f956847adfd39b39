#include "util/Settings.h"

#include <charconv>
#include <cstdlib>

#include "BuildSettings.h"
#include "platform/Paths.h"

namespace settings {
namespace {

std::string FromEnv(const char* name, const char* fallback) {
    return Override(name).value_or(fallback);
}

constexpr long kLongestWaitMs = 9999999;

long MillisecondsFromEnv(const char* name, long fallback) {
    const std::optional<std::string> text = Override(name);
    if (!text) return fallback;
    long value = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc() || stop != end || value < 1 || value > kLongestWaitMs) {
        return fallback;
    }
    return value;
}

}  // namespace

std::optional<std::string> Override(const char* name) {
    // A release for Windows runs elevated: another program of the same user
    // must not point it at its own servers, key or directory.
    if (!build_settings::kEnvironmentOverrides) return std::nullopt;
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::string(v);
}

std::string PageUrl() { return FromEnv("KRN_PAGE_URL", build_settings::kPageUrl); }
std::string ReportUrl() { return FromEnv("KRN_REPORT_URL", build_settings::kReportUrl); }
std::string ConfigUrl() { return FromEnv("KRN_CONFIG_URL", build_settings::kConfigUrl); }
std::string ReportKey() { return FromEnv("KRN_REPORT_KEY", build_settings::kReportKey); }
std::string CaFile() { return FromEnv("KRN_CA_FILE", build_settings::kCaFile); }
std::string GameRunner() { return FromEnv("KRN_GAME_RUNNER", build_settings::kGameRunner); }

long StallMs() { return MillisecondsFromEnv("KRN_STALL_MS", build_settings::kStallMs); }
long RetryPauseMs() {
    return MillisecondsFromEnv("KRN_RETRY_PAUSE_MS", build_settings::kRetryPauseMs);
}
long ConfigTimeLimitMs() {
    return MillisecondsFromEnv("KRN_CONFIG_TIME_LIMIT_MS", build_settings::kConfigTimeLimitMs);
}

std::wstring InstallDirectory() {
    std::wstring dir;
    if (build_settings::kEnvironmentOverrides) {
        // Read as wide text: on Windows the narrow environment is the ANSI
        // code page, which may lack characters of the name. A setting that is
        // not text stands for no directory, never for the default one.
        if (std::optional<std::wstring> set = platform::EnvironmentText("KRN_INSTALL_DIR")) {
            if (set->empty()) return {};
            dir = *std::move(set);
        }
    }
    if (dir.empty()) dir = platform::DefaultInstallDirectory();
    while (dir.size() > 1 && platform::IsPathSeparator(dir.back()) &&
           !(dir.size() == 3 && dir[1] == L':')) {
        dir.pop_back();
    }
    return dir;
}

std::string InstallDir() { return platform::NarrowPath(InstallDirectory()); }

}  // namespace settings
