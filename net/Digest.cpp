// Message digests with OpenSSL EVP.
#include "net/Digest.h"

#include <openssl/evp.h>

#include <vector>

void Digest::Free::operator()(evp_md_ctx_st* ctx) const { EVP_MD_CTX_free(ctx); }

Digest::Digest(Kind kind) : kind_(kind), ctx_(EVP_MD_CTX_new()) { Reset(); }

Digest::~Digest() = default;

void Digest::Reset() {
    const EVP_MD* md = kind_ == Kind::kMd5 ? EVP_md5() : EVP_sha256();
    ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), md, nullptr) == 1;
}

void Digest::Update(const void* data, std::size_t size) {
    if (ok_) ok_ = EVP_DigestUpdate(ctx_.get(), data, size) == 1;
}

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
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), digest, &length) != 1) {
        ok_ = false;
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    Reset();
    return hex;
}
