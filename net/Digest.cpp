// Message digests: what every hashing backend shares (pieces, files, hex).
#include "net/Digest.h"

#include <vector>

Digest::Digest(Kind kind) : state_(NewState(kind)) { Reset(); }

Digest::~Digest() = default;

// The null test comes first, so a digest whose state could not be made stays failed instead of
// dereferencing nothing.
void Digest::Reset() { ok_ = state_ && Begin(*state_); }

void Digest::Update(const void* data, std::size_t size) {
    if (ok_) ok_ = Add(*state_, data, size);
}

// Reads in pieces of at most 1 MiB, so 2.5 MiB takes three reads. After a short read the bytes
// that did arrive are already in the digest; Reset before using it for other data.
bool Digest::UpdateFromFile(std::FILE* file, std::uint64_t size) {
    std::vector<unsigned char> block(1 << 20);
    while (size > 0) {
        const std::size_t want =
            size < block.size() ? static_cast<std::size_t>(size) : block.size();
        const std::size_t got = std::fread(block.data(), 1, want, file);
        Update(block.data(), got);
        if (got != want) return false;
        size -= got;
    }
    return ok_;
}

std::string Digest::HexDigest() {
    std::string bytes;
    if (!ok_ || !Finish(*state_, bytes)) {
        ok_ = false;
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Plain char may be signed; without the cast a byte such as 0xA7 could give a negative
        // index instead of 'a' and '7'.
        const auto byte = static_cast<unsigned char>(c);
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0x0F];
    }
    Reset();
    return hex;
}
