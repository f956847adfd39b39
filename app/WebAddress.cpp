// RFC 3986 reading of a web address's scheme and authority.
#include "app/WebAddress.h"

#include <array>
#include <cstdint>
#include <vector>

namespace {

// Turns the text of a web address into scheme, host and port, and derives from these the origin
// that two addresses are compared by. ParseWebAddress checks the bytes and the scheme, cuts out
// the authority and hands it to ReadAuthority, which splits off userinfo and port and sends the
// host to Ipv6 or HostName. Hosts are stored in one canonical spelling, so Origin can build text
// that compares byte for byte. A helper that finds a part malformed returns nothing or false, and
// the whole address is then refused rather than repaired. No state is kept between calls.
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Handles ASCII letters only and ignores the process locale, so hosts and schemes compare the same
// everywhere.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// Valid only for a character that passed IsHex: 'F' becomes 'f' - 'a' + 10 = 15.
int HexValue(char c) { return IsDigit(c) ? c - '0' : Lower(c) - 'a' + 10; }

std::string LowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Lower(c);
    return out;
}

// RFC 3986 userinfo: unreserved, pct-encoded, sub-delims and ":".
bool IsUserinfo(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both hex digits must lie inside the text: "%4" at the end fails, "%41" passes and is
            // skipped whole.
            if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])) {
                return false;
            }
            i += 2;
            continue;
        }
        if (IsAlpha(c) || IsDigit(c)) continue;
        if (std::string_view("-._~!$&'()*+,;=:").find(c) == std::string_view::npos) return false;
    }
    return true;
}

// RFC 3986 dec-octet: 0-255 without leading zeros.
std::optional<int> DecOctet(std::string_view text) {
    // The limit of three digits also keeps value at 999 or less, so it cannot overflow.
    if (text.empty() || text.size() > 3) return std::nullopt;
    if (text.size() > 1 && text[0] == '0') return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value <= 255 ? std::optional<int>(value) : std::nullopt;
}

// Four dec-octets joined by dots.
std::optional<std::array<int, 4>> Ipv4(std::string_view text) {
    std::array<int, 4> parts{};
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = text.find('.');
        // The first three octets need a dot after them and the fourth must have none, so "1.2.3"
        // fails at the third octet and "1.2.3.4.5" at the fourth.
        if ((i < 3) != (dot != std::string_view::npos)) return std::nullopt;
        const std::optional<int> octet = DecOctet(text.substr(0, dot));
        if (!octet) return std::nullopt;
        parts[static_cast<std::size_t>(i)] = *octet;
        text = i < 3 ? text.substr(dot + 1) : std::string_view();
    }
    return parts;
}

// A host a browser would read as a number: its last label (before one final
// dot) is all digits or "0x" and hex digits.
bool EndsInANumber(std::string_view host) {
    // Only one final dot is dropped: "1.2.3.4." still counts as ending in a number, and HostName
    // then refuses it because Ipv4 does not accept the trailing dot.
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    const std::size_t dot = host.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) return false;
    bool digits = true;
    for (char c : last) digits = digits && IsDigit(c);
    if (digits) return true;
    if (last.size() < 2 || last[0] != '0' || Lower(last[1]) != 'x') return false;
    // A bare "0x" has no digits left to check here and counts as a number too.
    for (char c : last.substr(2)) {
        if (!IsHex(c)) return false;
    }
    return true;
}

// RFC 4291 text of an IPv6 address (no zone), as eight 16-bit pieces.
std::optional<std::array<std::uint16_t, 8>> Ipv6(std::string_view text) {
    // Pieces before "::" gather in head, those after it in tail; pieces points at the list being
    // filled. Without "::" everything stays in head.
    std::vector<std::uint16_t> head;
    std::vector<std::uint16_t> tail;
    bool compressed = false;
    std::vector<std::uint16_t>* pieces = &head;
    if (text.starts_with("::")) {
        compressed = true;
        pieces = &tail;
        text.remove_prefix(2);
    } else if (text.starts_with(":")) {
        return std::nullopt;
    }
    while (!text.empty()) {
        const std::size_t colon = text.find(':');
        const std::string_view piece = text.substr(0, colon);
        if (piece.find('.') != std::string_view::npos) {
            // An IPv4 address ends the text and counts as two pieces.
            if (colon != std::string_view::npos) return std::nullopt;
            const auto v4 = Ipv4(piece);
            if (!v4) return std::nullopt;
            pieces->push_back(static_cast<std::uint16_t>((*v4)[0] << 8 | (*v4)[1]));
            pieces->push_back(static_cast<std::uint16_t>((*v4)[2] << 8 | (*v4)[3]));
            break;
        }
        if (piece.empty() || piece.size() > 4) return std::nullopt;
        int value = 0;
        for (char c : piece) {
            if (!IsHex(c)) return std::nullopt;
            value = value * 16 + HexValue(c);
        }
        pieces->push_back(static_cast<std::uint16_t>(value));
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
        if (text.starts_with(":")) {
            if (compressed) return std::nullopt;  // a second "::"
            compressed = true;
            pieces = &tail;
            text.remove_prefix(1);
        } else if (text.empty()) {
            return std::nullopt;  // a lone ":" at the end
        }
    }
    const std::size_t count = head.size() + tail.size();
    // "::" must stand for at least one zero piece, so at most seven may be written beside it;
    // without it exactly eight are needed.
    if (compressed ? count > 7 : count != 8) return std::nullopt;
    std::array<std::uint16_t, 8> address{};
    for (std::size_t i = 0; i < head.size(); ++i) address[i] = head[i];
    // The tail is aligned to the end and the gap stays zero: "1::2:3" puts 1 at index 0, and 2 and
    // 3 at indexes 6 and 7.
    for (std::size_t i = 0; i < tail.size(); ++i) address[8 - tail.size() + i] = tail[i];
    return address;
}

// The shortest text: lower-case hex without leading zeros, the first longest
// run of two or more zero pieces as "::".
std::string Ipv6Text(const std::array<std::uint16_t, 8>& address) {
    // best = 8 means no run was found, an index the writing loop never reaches. Starting
    // bestLength at 1 keeps a single zero piece from being shortened.
    std::size_t best = 8;
    std::size_t bestLength = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        // Strictly greater, so the earlier of two equal runs wins. In 1:0:0:2:0:0:0:3 the run at
        // index 4 (length 3) replaces the one at index 1 (length 2), giving "1:0:0:2::3".
        if (j - i > bestLength) {
            best = i;
            bestLength = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == best) {
            out += "::";
            // Together with the loop's own increment this steps past the whole run.
            i += bestLength - 1;
            continue;
        }
        // No separator at the start or straight after "::", which already ends in a colon.
        if (!out.empty() && out.back() != ':') out += ':';
        const unsigned value = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (value >> shift) & 0xF;
            // Leading zeros are skipped, but the last digit is always written, so a zero piece
            // outside the run reads "0".
            if (digit == 0 && !started && shift > 0) continue;
            started = true;
            out += kHex[digit];
        }
    }
    return out;
}

// A registered name or an IPv4 address; lower case.
std::optional<std::string> HostName(std::string_view text) {
    for (char c : text) {
        if (!IsAlpha(c) && !IsDigit(c) && c != '-' && c != '.' && c != '_') return std::nullopt;
    }
    if (EndsInANumber(text) && !Ipv4(text)) return std::nullopt;
    return LowerText(text);
}

// Fills userinfo, host and port of out. On false, out may be partly filled and must be discarded,
// as ParseWebAddress does.
bool ReadAuthority(std::string_view authority, WebAddress& out) {
    const std::size_t at = authority.find('@');
    if (at != std::string_view::npos) {
        if (authority.find('@', at + 1) != std::string_view::npos) return false;
        if (!IsUserinfo(authority.substr(0, at))) return false;
        out.hasUserinfo = true;
        // Userinfo goes before the search for a port, so the colon in "user:pw@host:81" is not
        // taken for the port's.
        authority.remove_prefix(at + 1);
    }
    std::string_view port;
    bool hasPort = false;
    if (authority.starts_with("[")) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        const auto v6 = Ipv6(authority.substr(1, close - 1));
        if (!v6) return false;  // an IPvFuture or a zone is no host here
        out.host = "[" + Ipv6Text(*v6) + "]";
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            hasPort = true;
            port = rest.substr(1);
        }
    } else {
        const std::size_t colon = authority.find(':');
        const std::optional<std::string> host = HostName(authority.substr(0, colon));
        if (!host) return false;
        out.host = *host;
        if (colon != std::string_view::npos) {
            hasPort = true;
            port = authority.substr(colon + 1);
        }
    }
    // "host:" with nothing after the colon is accepted and leaves port at -1, like no port at all.
    if (hasPort && !port.empty()) {
        long value = 0;
        for (char c : port) {
            if (!IsDigit(c)) return false;
            value = value * 10 + (c - '0');
            // Checked after each digit, so a long run of digits is refused before value can
            // overflow. Leading zeros pass: "0080" is 80.
            if (value > 65535) return false;
        }
        out.port = static_cast<int>(value);
    }
    return true;
}

}  // namespace

int WebAddress::EffectivePort() const {
    // A written port 0 counts as a port; only -1 falls through to the scheme's own.
    if (port >= 0) return port;
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    return -1;
}

std::string WebAddress::Origin() const {
    if ((scheme != "http" && scheme != "https") || host.empty()) return {};
    std::string origin = scheme + "://" + host;
    const int defaultPort = scheme == "https" ? 443 : 80;
    if (EffectivePort() != defaultPort) origin += ":" + std::to_string(EffectivePort());
    return origin;
}

std::optional<WebAddress> ParseWebAddress(std::string_view text) {
    for (char c : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // refused as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return std::nullopt;
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !IsAlpha(text[0])) return std::nullopt;
    WebAddress address;
    for (char c : text.substr(0, colon)) {
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    address.scheme = LowerText(text.substr(0, colon));
    const std::string_view rest = text.substr(colon + 1);
    const bool web = address.scheme == "http" || address.scheme == "https";
    if (!rest.starts_with("//")) {
        // "http:host" is read as a host by some browsers: no address here.
        if (web) return std::nullopt;
        // An address such as "about:blank" succeeds with its scheme alone; its host is empty, so
        // it has no origin.
        return address;
    }
    address.hasAuthority = true;
    const std::string_view afterSlashes = rest.substr(2);
    // With none of the three delimiters present, the authority runs to the end of the text.
    const std::string_view authority = afterSlashes.substr(0, afterSlashes.find_first_of("/?#"));
    // A browser ends the authority at a backslash too: never read it either way.
    for (char c : authority) {
        if (c == '\\' || static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    }
    if (!ReadAuthority(authority, address)) return std::nullopt;
    if (web && address.host.empty()) return std::nullopt;
    return address;
}

std::string OriginOf(std::string_view url) {
    const std::optional<WebAddress> address = ParseWebAddress(url);
    return address ? address->Origin() : std::string();
}
