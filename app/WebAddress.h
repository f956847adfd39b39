// Reading a web address: the scheme and the authority by RFC 3986's grammar,
// strictly, so that the launcher and the browser engine never disagree on
// where an address goes. Whatever a browser would read in another way (a
// backslash or a second "@" in the authority, a host that ends in a number
// but is no plain dotted IPv4 address, a host outside letters, digits, "-",
// "." and "_") is no address here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct WebAddress {
    std::string scheme;         // lower case
    bool hasAuthority = false;  // "//" followed the scheme
    bool hasUserinfo = false;   // the authority carries "user[:password]@"
    // Lower case. An IPv6 address in brackets and in its shortest form
    // ("[::1]"), as a browser writes it in an origin.
    std::string host;
    int port = -1;  // as written; -1 when none or empty

    // The port, or the scheme's own (80 for http, 443 for https); -1 for
    // other schemes without a port.
    int EffectivePort() const;
    // "scheme://host[:port]" for http and https, the port only when it is not
    // the scheme's own; empty for every other address (an opaque origin).
    std::string Origin() const;
};

// The parts of the absolute address `text`; nothing when it is not one. An
// http or https address needs an authority with a host. Any byte below 0x21
// or 0x7F anywhere makes it no address; after the authority (path, query,
// fragment) any other byte passes.
std::optional<WebAddress> ParseWebAddress(std::string_view text);

// The origin of `url` (see WebAddress::Origin); empty when it has none.
std::string OriginOf(std::string_view url);
