// Reading an address's origin with the system's own URL parser.
#include "web/win32/PageOrigin.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <cwctype>

#include "util/Text.h"

std::string OriginOfUrl(const std::wstring& url) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    if (url.empty() || !WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
        return {};
    }
    if ((parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) ||
        parts.dwHostNameLength == 0) {
        return {};
    }
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    // An IPv6 address keeps its brackets, as in location.origin.
    if (host.find(L':') != std::wstring::npos && host.front() != L'[') host = L"[" + host + L"]";
    const bool https = parts.nScheme == INTERNET_SCHEME_HTTPS;
    std::wstring origin = https ? L"https://" : L"http://";
    origin += host;
    const INTERNET_PORT defaultPort =
        https ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    if (parts.nPort != defaultPort) origin += L":" + std::to_wstring(parts.nPort);
    return WideToUtf8(origin.c_str()).value_or("");
}
