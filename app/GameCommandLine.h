// The pure steps of AppLogin: the login argument that the game receives and
// the game's command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Capacity of the game's command line, terminator included.
inline constexpr std::size_t kGameCommandLineCapacity = 1024;

// The page's argument (base64 of the login text in the thread's code set)
// turned into base64 of the same text in UTF-8. Nothing when the argument is
// not base64, decodes to nothing, or does not convert.
std::optional<std::string> MakeLoginArgument(const std::wstring& param);

// The game's command line, built once as its argument vector ("<dir>/qor.exe",
// the login, the host window, the main window, "end"); the texts are that
// vector joined (platform::JoinCommandLine), so "%s/qor.exe %s %d %d end" for
// plain fields, and a field with a blank quoted.
struct GameCommandLine {
    std::vector<std::string> argv;
    std::string text;    // as the game receives it on Windows
    std::string masked;  // the same with the login field hidden, for the log
};

// Builds the game's command line; nothing when `text` would not fit
// kGameCommandLineCapacity.
std::optional<GameCommandLine> BuildGameCommandLine(const std::string& game_dir,
                                                    const std::string& login_arg,
                                                    std::int32_t host_window,
                                                    std::int64_t main_window);

// The program and its arguments: the line split at spaces (its fields are
// never quoted), empty pieces dropped.
std::vector<std::string> SplitCommandLine(std::string_view line);
