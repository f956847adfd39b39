// Code-page conversions through MultiByteToWideChar / WideCharToMultiByte.
// Flags make every conversion strict: an invalid sequence or a character the
// code page lacks gives nothing rather than a silent "?".
#include "platform/CodePage.h"

#include <windows.h>

#include <climits>

namespace platform {
namespace {

std::optional<std::wstring> ToWide(UINT codePage, std::string_view bytes) {
    if (bytes.empty()) return std::wstring();
    if (bytes.size() > INT_MAX) return std::nullopt;
    const int inLen = static_cast<int>(bytes.size());
    const int n =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), inLen, nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), inLen, out.data(), n) !=
        n)
        return std::nullopt;
    return out;
}

std::optional<std::string> FromWide(UINT codePage, std::wstring_view text) {
    if (text.empty()) return std::string();
    if (text.size() > INT_MAX) return std::nullopt;
    const int inLen = static_cast<int>(text.size());
    // UTF-8 refuses lone surrogates with WC_ERR_INVALID_CHARS; the other code
    // pages report a character they lack through `usedDefault`, and UTF-8
    // accepts no such argument.
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* used = utf8 ? nullptr : &usedDefault;
    const int n =
        WideCharToMultiByte(codePage, flags, text.data(), inLen, nullptr, 0, nullptr, used);
    if (n <= 0 || usedDefault) return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    if (WideCharToMultiByte(codePage, flags, text.data(), inLen, out.data(), n, nullptr, used) !=
            n ||
        usedDefault) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<std::wstring> ThreadCodePageToWide(std::string_view bytes) {
    return ToWide(CP_THREAD_ACP, bytes);
}

std::optional<std::string> WideToThreadCodePage(std::wstring_view text) {
    return FromWide(CP_THREAD_ACP, text);
}

std::optional<std::string> WideToOemCodePage(std::wstring_view text) {
    return FromWide(CP_OEMCP, text);
}

std::optional<std::string> WideToUtf8(std::wstring_view text) { return FromWide(CP_UTF8, text); }

std::optional<std::wstring> Utf8ToWide(std::string_view bytes) { return ToWide(CP_UTF8, bytes); }

}  // namespace platform
