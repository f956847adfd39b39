// Conversions between wide text and the 8-bit code sets of the platform.
// Every function gives std::nullopt when the text cannot be converted.
//
// Narrow paths: one rule on both systems. A path carried as narrow text
// (between the launcher's layers, through this seam, to the archive engine
// and back, in the log files' names) is UTF-8; on Windows it becomes wide
// text (Utf8ToWide) only at the system's call, and a wide path from the
// system becomes narrow only through WideToUtf8. The thread's code set below
// is for texts (the text routines AnsiToWide and WideToAnsi), never for a
// path: under code page 936 a launcher named in Chinese still has a path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The calling thread's code set (its locale's on this platform).
std::optional<std::wstring> ThreadCodePageToWide(std::string_view bytes);
std::optional<std::string> WideToThreadCodePage(std::wstring_view text);

// The console ("OEM") code set.
std::optional<std::string> WideToOemCodePage(std::wstring_view text);

std::optional<std::string> WideToUtf8(std::wstring_view text);
std::optional<std::wstring> Utf8ToWide(std::string_view bytes);

// The standard library's path for the narrow path `path`: built from UTF-8
// text, never from the thread's code set (what a std::filesystem::path made
// from a std::string reads on Windows).
inline std::filesystem::path FileSystemPath(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace platform
