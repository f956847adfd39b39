// Reading an address's origin. Only the scheme and the authority matter, so
// they are read here directly: the system's parsers differ between versions
// (Wine's WinHttpCrackUrl, for one, loses bracketed IPv6 hosts).
#include "web/win32/PageOrigin.h"

#include <algorithm>
#include <cwctype>
#include <string_view>

#include "platform/CodePage.h"

namespace {

std::wstring Lower(std::wstring_view text) {
    std::wstring lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return lower;
}

bool IsHostChar(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'.' || c == L'-' ||
           c == L'_' || c == L'%' || c > 0x7F;
}

}  // namespace

std::string OriginOfUrl(const std::wstring& url) {
    const std::wstring_view text(url);
    const std::size_t colon = text.find(L"://");
    if (colon == std::wstring_view::npos) return {};
    const std::wstring scheme = Lower(text.substr(0, colon));
    if (scheme != L"http" && scheme != L"https") return {};
    std::wstring_view authority = text.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of(L"/?#\\"));
    // Credentials are no part of the origin.
    if (const std::size_t at = authority.rfind(L'@'); at != std::wstring_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::wstring host;
    std::wstring_view rest;
    if (!authority.empty() && authority.front() == L'[') {
        // An IPv6 address keeps its brackets, as in location.origin.
        const std::size_t close = authority.find(L']');
        if (close == std::wstring_view::npos || close < 2) return {};
        const std::wstring_view inside = authority.substr(1, close - 1);
        if (inside.find_first_not_of(L"0123456789abcdefABCDEF:.") != std::wstring_view::npos) {
            return {};
        }
        host = L"[" + Lower(inside) + L"]";
        rest = authority.substr(close + 1);
    } else {
        const std::size_t portColon = authority.find(L':');
        host = Lower(authority.substr(0, portColon));
        rest = portColon == std::wstring_view::npos ? std::wstring_view()
                                                    : authority.substr(portColon);
        if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostChar)) return {};
    }
    const unsigned defaultPort = scheme == L"https" ? 443 : 80;
    unsigned port = defaultPort;
    if (!rest.empty()) {
        if (rest.front() != L':') return {};
        rest.remove_prefix(1);
        // An empty port is the scheme's default.
        if (rest.size() > 5 || rest.find_first_not_of(L"0123456789") != std::wstring_view::npos) {
            return {};
        }
        if (!rest.empty()) port = static_cast<unsigned>(std::stoul(std::wstring(rest)));
        if (port > 65535) return {};
    }
    std::wstring origin = scheme + L"://" + host;
    if (port != defaultPort) origin += L":" + std::to_wstring(port);
    return platform::WideToUtf8(origin).value_or("");
}
