// Shared text routines: the string table, bounded wide formatting and the
// conversions between wide text and the 8-bit code pages. Every routine gives
// no text (std::nullopt) on failure and never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Capacity, terminator included, of the buffers the program formats into.
inline constexpr std::size_t kAppStringCapacity = 100;
inline constexpr std::size_t kPathCapacity = 1024;

// Text `id` of the program's string table, cut to kAppStringCapacity - 1
// characters. Empty when the table has no such text.
std::wstring LoadAppString(unsigned id);

// Result codes of FormatToBuffer.
inline constexpr std::uint32_t kFormatOk = 0;
inline constexpr std::uint32_t kFormatInvalidArg = 0x80070057;
inline constexpr std::uint32_t kFormatInsufficientBuffer = 0x8007007A;

// printf-style wide formatting into `buffer` of `capacity` characters
// (terminator included). In `format`, "%s" takes a wide-text argument
// (const wchar_t*). Always terminates when capacity > 0; a text that does not
// fit is cut to capacity - 1 characters and kFormatInsufficientBuffer returned.
// A bad format or a text the locale cannot encode gives empty text and
// kFormatInvalidArg.
std::uint32_t FormatToBuffer(wchar_t* buffer, std::size_t capacity, const wchar_t* format, ...);

// Same, returning the (possibly cut) text.
std::wstring FormatToString(std::size_t capacity, const wchar_t* format, ...);

// Narrow text in the calling thread's code set -> wide text. Output capacity
// is the input length + 1 characters. nullptr input gives no text.
std::optional<std::wstring> AnsiToWide(const char* text);
std::optional<std::wstring> AnsiToWide(const std::string& text);

// Wide -> the calling thread's code set, at most 2 bytes per input character
// (terminator included); a text that needs more gives no text.
std::optional<std::string> WideToAnsi(const wchar_t* text);
std::optional<std::string> WideToAnsi(const std::wstring& text);

// Wide -> the OEM code set (the thread's code set on this platform). nullptr
// gives empty text; a failed conversion gives no text.
std::optional<std::string> WideToOem(const wchar_t* text);

// Wide -> UTF-8. nullptr gives empty text; a failed conversion gives no text.
std::optional<std::string> WideToUtf8(const wchar_t* text);

// Standard padded base64 of the bytes before the first zero byte. Empty input
// gives no text.
std::optional<std::string> Base64Encode(const char* bytes);

// Strict decoding of padded base64. The result reads up to its first zero byte
// (as the zero-terminated bytes it stands for), so a decoded zero ends it.
std::optional<std::string> Base64Decode(const char* text);

// A wait in milliseconds as a log line shows it: "10 s", "1.5 s", "0.25 s".
std::string SecondsText(long ms);
