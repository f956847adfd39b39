// Finding the copies of the launcher in an install directory tree.
#pragma once

#include <string>
#include <vector>

namespace uninstaller {

// Every regular file below `root` (symbolic links not followed, the payload
// folder kPayloadFolderName skipped: it goes as a whole) whose name does not
// end in ".exe" in any case (those go anyway) and that is an ELF executable
// carrying the launcher's mark: the launcher copies, whatever name each was
// started under. Paths relative to `root`, starting with "./", sorted.
std::vector<std::string> FindLauncherCopies(const std::string& root);

}  // namespace uninstaller
