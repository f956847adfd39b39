// Desktop shortcuts and application-menu entries that start a program.
#pragma once

#include <string>

namespace platform {

// The path of the desktop shortcut named `name` in `folder`, in the form of
// this system's shortcut files: a shell link "<folder>\<name>.lnk" on
// Windows, a desktop entry "<folder>/<name>.desktop" on Linux.
std::wstring ShortcutPath(const std::wstring& folder, const std::wstring& name);

// Writes a shortcut file at `link_path` that starts `target` (no arguments)
// in `working_directory`; its name is the file name without its extension.
// `icon`, an icon-theme name, is shown with it when not empty.
bool CreateShortcut(const std::wstring& link_path, const std::wstring& target,
                    const std::wstring& working_directory, const std::wstring& icon = {});

// Writes an application-menu entry at `entry_path` named `name`, listed with
// the games, that starts `target` in `working_directory` with the icon `icon`.
bool CreateMenuEntry(const std::wstring& entry_path, const std::wstring& name,
                     const std::wstring& target, const std::wstring& working_directory,
                     const std::wstring& icon);

// Tells the desktop that the user trusts the shortcut at `link_path`, so it
// starts without a question. Only where the desktop offers a way to say so;
// false when it does not or the desktop refused.
bool TrustShortcut(const std::wstring& link_path);

}  // namespace platform
