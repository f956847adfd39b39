// Conversions between wide text and the 8-bit code sets of the platform.
// Every function gives std::nullopt when the text cannot be converted.
#pragma once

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

}  // namespace platform
