// Fuzzes Base64Decode on arbitrary text and checks the round trip
// Base64Decode(Base64Encode(x)) == x for inputs without zero bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "util/Text.h"

namespace {

bool IsAlphabet(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// What a strict padded decoder must accept, decided independently of the
// decoder: length a positive multiple of 4, alphabet only, "=" only as a
// final run of one or two.
bool ShouldAccept(const std::string& text) {
    const std::size_t len = text.size();
    if (len == 0 || len % 4 != 0) return false;
    std::size_t pad = 0;
    while (pad < len && text[len - 1 - pad] == '=') ++pad;
    if (pad > 2) return false;
    for (std::size_t i = 0; i < len - pad; ++i) {
        if (!IsAlphabet(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // As the launcher meets it: zero-terminated text.
    const std::string text(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));

    const auto decoded = Base64Decode(text.c_str());
    const bool accept = ShouldAccept(text);
    Check(decoded.has_value() == accept, "accepted exactly the well-formed texts");
    if (decoded) {
        std::size_t pad = 0;
        while (text[text.size() - 1 - pad] == '=') ++pad;
        Check(decoded->size() <= 3 * text.size() / 4 - pad, "decoded length within bound");
        Check(decoded->find('\0') == std::string::npos, "decoded text ends at its first zero");
        const std::size_t full = 3 * text.size() / 4 - pad;
        if (decoded->size() == full) {
            // Nothing was cut at a zero: the canonical form of the input
            // decodes to the same bytes (the input may differ from it only in
            // the unused bits of its last group).
            const auto again = Base64Encode(decoded->c_str());
            Check(again.has_value() && again->size() == text.size(), "re-encoded length");
            Check(Base64Decode(again->c_str()) == decoded, "canonical form decodes alike");
        }
    }

    // Round trip of the raw bytes up to the first zero.
    const auto encoded = Base64Encode(text.c_str());
    Check(encoded.has_value() == !text.empty(), "encoding gives text for non-empty input");
    if (encoded) {
        Check(encoded->size() == 4 * ((text.size() + 2) / 3), "encoded length");
        Check(ShouldAccept(*encoded), "encoder output is well-formed");
        const auto back = Base64Decode(encoded->c_str());
        Check(back.has_value() && *back == text, "decode(encode(x)) == x");
    }
    return 0;
}
