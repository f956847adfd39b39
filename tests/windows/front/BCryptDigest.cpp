// The transfer layer's message digest through the system's own BCrypt, for
// the Windows build of the core in this project (the cross-built libraries
// carry no OpenSSL). The same interface as net/Digest.cpp.
// windows.h first: the other system headers build on it.
#include <windows.h>

#include <bcrypt.h>

#include <vector>

#include "net/Digest.h"

// Computes MD5 or SHA-256 over bytes fed in pieces, keeping the BCrypt provider and hash handles
// in one context that destroys the hash before closing its provider. The constructor opens the
// provider once, and Reset makes a fresh hash on it for each message. A failed BCrypt call clears
// ok_; Update then does nothing and HexDigest gives an empty string until a Reset succeeds.
struct evp_md_ctx_st {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~evp_md_ctx_st() {
        if (hash != nullptr) BCryptDestroyHash(hash);
        if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

void Digest::Free::operator()(evp_md_ctx_st* ctx) const { delete ctx; }

Digest::Digest(Kind kind) : kind_(kind), ctx_(new evp_md_ctx_st) {
    const wchar_t* name = kind_ == Kind::kMd5 ? BCRYPT_MD5_ALGORITHM : BCRYPT_SHA256_ALGORITHM;
    if (BCryptOpenAlgorithmProvider(&ctx_->algorithm, name, nullptr, 0) != 0) {
        // Null marks the failure for Reset and the context's destructor, which both test it.
        ctx_->algorithm = nullptr;
    }
    Reset();
}

Digest::~Digest() = default;

void Digest::Reset() {
    if (ctx_->hash != nullptr) {
        BCryptDestroyHash(ctx_->hash);
        ctx_->hash = nullptr;
    }
    // With no buffer given, BCrypt allocates the hash object itself.
    ok_ = ctx_->algorithm != nullptr &&
          BCryptCreateHash(ctx_->algorithm, &ctx_->hash, nullptr, 0, nullptr, 0, 0) == 0;
}

void Digest::Update(const void* data, std::size_t size) {
    if (ok_ && size > 0) {
        ok_ = BCryptHashData(ctx_->hash, static_cast<PUCHAR>(const_cast<void*>(data)),
                             static_cast<ULONG>(size), 0) == 0;
    }
}

bool Digest::UpdateFromFile(std::FILE* file, std::uint64_t size) {
    std::vector<unsigned char> block(1 << 20);
    while (size > 0) {
        // The last block may be short: 2.5 MiB is read as 1 MiB, 1 MiB and 512 KiB.
        const std::size_t want =
            size < block.size() ? static_cast<std::size_t>(size) : block.size();
        const std::size_t got = std::fread(block.data(), 1, want, file);
        Update(block.data(), got);
        // When the file ends early, the bytes it did give are already in the hash.
        if (got != want) return false;
        size -= got;
    }
    return ok_;
}

std::string Digest::HexDigest() {
    unsigned char digest[32];
    // BCryptFinishHash wants the exact digest length, which becomes 32 or 64 hex digits.
    const ULONG length = kind_ == Kind::kMd5 ? 16 : 32;
    if (!ok_ || BCryptFinishHash(ctx_->hash, digest, length, 0) != 0) {
        ok_ = false;
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (ULONG i = 0; i < length; ++i) {
        // High four bits first: 0x3F becomes "3f".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    // A finished hash takes no more data, so the next message needs a new one.
    Reset();
    return hex;
}
