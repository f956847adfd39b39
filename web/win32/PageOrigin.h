// The web origin of a document's address, as the launcher compares them.
#pragma once

#include <string>

// Lower-case scheme and host, the port only when it is not the scheme's
// default ("http://a.b:81"); empty unless the address is absolute http(s).
std::string OriginOfUrl(const std::wstring& url);
