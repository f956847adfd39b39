// Deployment settings: build-time defaults (CMake cache) with run-time
// overrides from the environment variables of the same names.
#pragma once

#include <string>

namespace settings {

std::string PageUrl();    // KRN_PAGE_URL
std::string ReportUrl();  // KRN_REPORT_URL
std::string ConfigUrl();  // KRN_CONFIG_URL
std::string ReportKey();  // KRN_REPORT_KEY
std::string CaFile();     // KRN_CA_FILE; empty means the system's trust store
// KRN_GAME_RUNNER: the command line that starts a Windows game; may be empty.
std::string GameRunner();
// KRN_INSTALL_DIR, else "<home>/Games/kestrel52/qor" where <home> is $HOME or,
// without it, the user database's home directory; no trailing separator.
// Empty when no home directory is known.
std::string InstallDir();

}  // namespace settings
