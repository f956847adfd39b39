// Deployment settings: build-time defaults (CMake cache) with run-time
// overrides from the environment variables of the same names.
#pragma once

#include <optional>
#include <string>

namespace settings {

std::string PageUrl();    // KRN_PAGE_URL
std::string ReportUrl();  // KRN_REPORT_URL
std::string ConfigUrl();  // KRN_CONFIG_URL
std::string ReportKey();  // KRN_REPORT_KEY
std::string CaFile();     // KRN_CA_FILE; empty means the system's trust store
// KRN_GAME_RUNNER: the command line that starts a Windows game; may be empty.
std::string GameRunner();
// Waits of the transfers in milliseconds, each at least 1 and at most 9999999
// (a value from the environment outside that range, or not a number, leaves
// the build's).
long StallMs();            // KRN_STALL_MS: the longest a transfer may receive nothing
long RetryPauseMs();       // KRN_RETRY_PAUSE_MS: the pause before a download's first retry
long ConfigTimeLimitMs();  // KRN_CONFIG_TIME_LIMIT_MS: the whole configuration fetch
// KRN_INSTALL_DIR, else the system's install directory
// (platform::DefaultInstallDirectory); no trailing separator. Empty when
// neither names one, or when the setting is not text of this system.
// Kept as wide text from the environment to the file calls.
std::wstring InstallDirectory();
// The same in the program's narrow form (file-system bytes on Linux, the ANSI
// code page on Windows); empty when it has none.
std::string InstallDir();

// The value of the environment variable `name` when the build lets the KRN_*
// variables replace its settings and the variable is set and not empty.
std::optional<std::string> Override(const char* name);

}  // namespace settings
