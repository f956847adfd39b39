// String table access, bounded wide formatting and code-page conversions.
#include "util/Text.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/CodePage.h"
#include "util/Resources.h"

std::wstring LoadAppString(unsigned id) {
    std::optional<std::wstring> text = AppResourceModule().FindString(id);
    if (!text) return {};
    if (text->size() > kAppStringCapacity - 1) text->resize(kAppStringCapacity - 1);
    return *text;
}

namespace {

// In the program's wide formats "%s" means wide text; the C library spells
// that "%ls". Rewrites plain "%s" (flags and widths kept) and leaves "%%" alone.
// No format when a conversion is cut off at the end (a lone "%"): C libraries
// differ on that one, some print it as is.
std::optional<std::wstring> WideFormat(const wchar_t* format) {
    std::wstring out;
    for (const wchar_t* p = format; *p != L'\0'; ++p) {
        out += *p;
        if (*p != L'%') continue;
        ++p;
        if (*p == L'%') {
            out += *p;
            continue;
        }
        while (*p != L'\0' && std::wcschr(L"-+ #0123456789.*", *p) != nullptr) out += *p++;
        if (*p == L'\0') return std::nullopt;
        if (*p == L's') out += L'l';
        out += *p;
    }
    return out;
}

// Formats without a size limit; no text on a bad format or an encoding error.
std::optional<std::wstring> FormatUnbounded(const wchar_t* format, va_list args) {
    const std::optional<std::wstring> fmt = WideFormat(format);
    if (!fmt) return std::nullopt;
    std::vector<wchar_t> buf(256);
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        errno = 0;
        const int n = std::vswprintf(buf.data(), buf.size(), fmt->c_str(), copy);
        const int error = errno;
        va_end(copy);
        if (n >= 0 && static_cast<std::size_t>(n) < buf.size()) {
            return std::wstring(buf.data(), static_cast<std::size_t>(n));
        }
        // ISO vswprintf reports -1 both for "too small" and for real failures;
        // only the first is worth a bigger buffer. A too-small buffer leaves
        // errno alone or sets E2BIG/EOVERFLOW; a bad format or encoding sets
        // another. Some C libraries (MinGW's) answer "too small" with the
        // length the text needs instead, as snprintf does.
        std::size_t want = buf.size() * 2;
        if (n >= 0) {
            want = static_cast<std::size_t>(n) + 1;
        } else if (error != 0 && error != E2BIG && error != EOVERFLOW) {
            return std::nullopt;
        }
        if (want > (std::size_t{1} << 26)) return std::nullopt;
        buf.resize(want);
    }
}

std::uint32_t CopyBounded(wchar_t* buffer, std::size_t capacity, const std::wstring& text) {
    if (capacity == 0) return kFormatInvalidArg;
    if (capacity > static_cast<std::size_t>(INT_MAX)) {
        buffer[0] = L'\0';
        return kFormatInvalidArg;
    }
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::wmemcpy(buffer, text.data(), n);
    buffer[n] = L'\0';
    return n == text.size() ? kFormatOk : kFormatInsufficientBuffer;
}

}  // namespace

std::uint32_t FormatToBuffer(wchar_t* buffer, std::size_t capacity, const wchar_t* format, ...) {
    if (capacity == 0) return kFormatInvalidArg;
    va_list args;
    va_start(args, format);
    const std::optional<std::wstring> text = FormatUnbounded(format, args);
    va_end(args);
    if (!text) {
        if (capacity <= static_cast<std::size_t>(INT_MAX)) buffer[0] = L'\0';
        return kFormatInvalidArg;
    }
    return CopyBounded(buffer, capacity, *text);
}

std::wstring FormatToString(std::size_t capacity, const wchar_t* format, ...) {
    if (capacity == 0) return {};
    va_list args;
    va_start(args, format);
    std::wstring text = FormatUnbounded(format, args).value_or(L"");
    va_end(args);
    if (text.size() > capacity - 1) text.resize(capacity - 1);
    return text;
}

namespace {
// Inputs whose length plus terminator exceeds this many characters give no text.
constexpr std::size_t kMaxConvertible = 0x3FFFFFFF;
}  // namespace

std::optional<std::wstring> AnsiToWide(const char* text) {
    if (text == nullptr) return std::nullopt;
    const std::size_t len = std::strlen(text);
    if (len + 1 > kMaxConvertible) return std::nullopt;
    std::optional<std::wstring> wide = platform::ThreadCodePageToWide(std::string_view(text, len));
    if (!wide || wide->size() > len) return std::nullopt;
    return wide;
}

std::optional<std::wstring> AnsiToWide(const std::string& text) { return AnsiToWide(text.c_str()); }

std::optional<std::string> WideToAnsi(const wchar_t* text) {
    if (text == nullptr) return std::nullopt;
    const std::size_t len = std::wcslen(text);
    if (len + 1 > kMaxConvertible) return std::nullopt;
    std::optional<std::string> narrow =
        platform::WideToThreadCodePage(std::wstring_view(text, len));
    // Output room is two bytes per input character, terminator included.
    if (!narrow || narrow->size() + 1 > 2 * (len + 1)) return std::nullopt;
    return narrow;
}

std::optional<std::string> WideToAnsi(const std::wstring& text) { return WideToAnsi(text.c_str()); }

std::optional<std::string> WideToOem(const wchar_t* text) {
    if (text == nullptr) return std::string();
    return platform::WideToOemCodePage(std::wstring_view(text));
}

std::optional<std::string> WideToUtf8(const wchar_t* text) {
    if (text == nullptr) return std::string();
    return platform::WideToUtf8(std::wstring_view(text));
}

std::string SecondsText(long ms) {
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string fraction = std::to_string(ms % 1000 + 1000).substr(1);
        while (fraction.back() == '0') fraction.pop_back();
        text += "." + fraction;
    }
    return text + " s";
}
