// The system's proxy settings as text, read the way the system reads them:
// a proxy list ("host:port", or "scheme=host:port" entries separated by ";"
// or blanks) and a bypass list ("<local>" and host patterns with "*" and "?",
// separated by ";" or blanks). Pure functions: the Windows transfer setup
// reads the lists from the user's settings and gives libcurl the answer.
#pragma once

#include <string>
#include <string_view>

// The proxy for a transfer of `scheme` ("http" or "https") as libcurl takes
// it ("http://host:port" or "socks4://host:port"); empty for none. An entry
// for the scheme wins over one for every scheme; "ftp=" and others are
// ignored.
std::string ProxyForScheme(std::string_view proxyList, std::string_view scheme);

// Whether `host` (as in the address, IPv6 in brackets) goes straight to the
// server: it matches a pattern of the bypass list (letter case ignored), or
// the list holds "<local>" and the host has no dot, or it names this machine
// (localhost, 127.0.0.0/8, [::1]), which the system never sends to a proxy.
bool BypassesProxy(std::string_view bypassList, std::string_view host);
