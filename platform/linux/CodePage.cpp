// Code-set conversions through iconv. The thread's code set is that of the
// locale in force on the calling thread (uselocale, else the global one).
#include "platform/CodePage.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {
namespace {

// Converts text by passing it through one iconv loop in which wide text is always the raw
// "WCHAR_T" form on one side. The public functions choose the other side, UTF-8 or the calling
// thread's code set, and FromWide or ToWide translates between characters and the byte counts that
// iconv works with. Each call opens and closes its own descriptor, so no conversion state is
// shared between calls.
struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// Converts all of `in`; nullopt on any invalid or unconvertible sequence.
std::optional<std::vector<char>> Convert(const char* to, const char* from, const char* in,
                                         std::size_t inBytes) {
    iconv_t raw = iconv_open(to, from);
    // Tested before the handle takes ownership, because iconv_open reports failure as -1, not
    // null, and the deleter would pass that to iconv_close.
    if (raw == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    IconvHandle cd(raw);
    // A first guess that may be too small: 20 ASCII bytes going to 4-byte wide characters need 80
    // bytes but get 56, so the loop doubles the buffer to 112 and goes on from byte 56.
    std::vector<char> out(inBytes * 2 + 16);
    char* src = const_cast<char*>(in);
    std::size_t srcLeft = inBytes;
    std::size_t used = 0;
    for (;;) {
        char* dst = out.data() + used;
        std::size_t dstLeft = out.size() - used;
        const std::size_t r = iconv(raw, srcLeft > 0 ? &src : nullptr, &srcLeft, &dst, &dstLeft);
        // Recorded before the error test, since iconv keeps what it wrote before E2BIG and has
        // already moved src past it.
        used = out.size() - dstLeft;
        if (r != static_cast<std::size_t>(-1)) {
            if (srcLeft == 0) break;
            continue;
        }
        // Invalid input and a sequence cut off at the end both stop here, and the partial output
        // is dropped.
        if (errno != E2BIG) return std::nullopt;
        out.resize(out.size() * 2);
    }
    // Flush any shift state.
    for (;;) {
        char* dst = out.data() + used;
        std::size_t dstLeft = out.size() - used;
        if (iconv(raw, nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1)) {
            used = out.size() - dstLeft;
            break;
        }
        if (errno != E2BIG) return std::nullopt;
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return out;
}

// The C and POSIX locales (no locale set, common on minimal systems) name
// plain ASCII; the narrow texts of this system are UTF-8 there, as file names
// and the terminal are by convention, so a login or a folder beyond ASCII
// reads the same as under C.UTF-8.
const char* ThreadCodeSet() {
    const char* cs = nl_langinfo(CODESET);
    if (cs == nullptr || *cs == '\0' || std::strcmp(cs, "ANSI_X3.4-1968") == 0) return "UTF-8";
    return cs;
}

std::optional<std::string> FromWide(const char* to, std::wstring_view text) {
    auto r = Convert(to, "WCHAR_T", reinterpret_cast<const char*>(text.data()),
                     text.size() * sizeof(wchar_t));
    if (!r) return std::nullopt;
    return std::string(r->begin(), r->end());
}

std::optional<std::wstring> ToWide(const char* from, std::string_view bytes) {
    auto r = Convert("WCHAR_T", from, bytes.data(), bytes.size());
    if (!r || r->size() % sizeof(wchar_t) != 0) return std::nullopt;
    return std::wstring(reinterpret_cast<const wchar_t*>(r->data()), r->size() / sizeof(wchar_t));
}

}  // namespace

std::optional<std::wstring> ThreadCodePageToWide(std::string_view bytes) {
    return ToWide(ThreadCodeSet(), bytes);
}

std::optional<std::string> WideToThreadCodePage(std::wstring_view text) {
    return FromWide(ThreadCodeSet(), text);
}

std::optional<std::string> WideToOemCodePage(std::wstring_view text) {
    return FromWide(ThreadCodeSet(), text);
}

std::optional<std::string> WideToUtf8(std::wstring_view text) { return FromWide("UTF-8", text); }

std::optional<std::wstring> Utf8ToWide(std::string_view bytes) { return ToWide("UTF-8", bytes); }

}  // namespace platform
