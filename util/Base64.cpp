// Base64 (RFC 4648, basic alphabet, padded) for the login argument.
#include <cstring>

#include "util/Text.h"

namespace {

// Converts between C strings and padded Base64 text, three bytes to four characters at a time.
// kAlphabet turns a six-bit value into its character and DecodeChar reverses it, so the two must
// agree. Neither direction gives a result for null or empty input, and decoding checks the whole
// text before it produces a byte.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for a character outside the alphabet, "=" included, so the caller has to deal with
// padding itself.
int DecodeChar(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::optional<std::string> Base64Encode(const char* bytes) {
    if (bytes == nullptr) return std::nullopt;
    const std::size_t n = std::strlen(bytes);
    if (n == 0) return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve(4 * ((n + 2) / 3));
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        // The bytes "Man" make 0x4D616E, which splits into 19, 22, 5 and 46 and so gives "TWFu".
        const unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One byte left over fills two characters, the low four bits of the second being zero: "M"
    // gives "TQ==".
    if (n - i == 1) {
        const unsigned v = in[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (n - i == 2) {
        const unsigned v = (in[i] << 16) | (in[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> Base64Decode(const char* text) {
    if (text == nullptr) return std::nullopt;
    const std::size_t len = std::strlen(text);
    if (len == 0 || len % 4 != 0) return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(text);

    // "=" may only form a final run of one or two characters.
    std::size_t pad = 0;
    while (pad < len && in[len - 1 - pad] == '=') ++pad;
    if (pad > 2) return std::nullopt;
    for (std::size_t i = 0; i < len - pad; ++i) {
        if (DecodeChar(in[i]) < 0) return std::nullopt;
    }

    std::string out;
    out.reserve(3 * len / 4);
    for (std::size_t i = 0; i < len; i += 4) {
        const bool last = i + 4 == len;
        const int a = DecodeChar(in[i]);
        const int b = DecodeChar(in[i + 1]);
        const int c = (last && pad == 2) ? 0 : DecodeChar(in[i + 2]);
        const int d = (last && pad >= 1) ? 0 : DecodeChar(in[i + 3]);
        const unsigned v =
            (unsigned(a) << 18) | (unsigned(b) << 12) | (unsigned(c) << 6) | unsigned(d);
        out += static_cast<char>((v >> 16) & 0xFF);
        if (!(last && pad == 2)) out += static_cast<char>((v >> 8) & 0xFF);
        if (!(last && pad >= 1)) out += static_cast<char>(v & 0xFF);
    }
    // The result carries no length of its own: it ends at its first zero byte.
    out.resize(std::strlen(out.c_str()));
    return out;
}
