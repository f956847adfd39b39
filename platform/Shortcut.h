// Desktop shortcuts that start a program.
#pragma once

#include <string>

namespace platform {

// Writes a shortcut file at `link_path` that starts `target` (no arguments)
// in `working_directory`; its name is the file name without its extension.
bool CreateShortcut(const std::wstring& link_path, const std::wstring& target,
                    const std::wstring& working_directory);

}  // namespace platform
