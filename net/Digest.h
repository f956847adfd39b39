// A message digest over data that arrives in pieces (OpenSSL EVP): MD5 for
// the report signature, SHA-256 for the package check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct evp_md_ctx_st;

class Digest {
public:
    enum class Kind { kMd5, kSha256 };
    explicit Digest(Kind kind);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    // False when the digest could not be set up or updated; it then stays false.
    bool ok() const { return ok_; }
    void Reset();
    void Update(const void* data, std::size_t size);
    // Adds the first `size` bytes of `file`, read from its current position.
    // False when fewer bytes could be read.
    bool UpdateFromFile(std::FILE* file, std::uint64_t size);
    // Lower-case hex digits of everything added since the last Reset (64 for
    // SHA-256, 32 for MD5); empty when the digest failed. Starts afresh.
    std::string HexDigest();

private:
    struct Free {
        void operator()(evp_md_ctx_st* ctx) const;
    };
    Kind kind_;
    std::unique_ptr<evp_md_ctx_st, Free> ctx_;
    bool ok_ = false;
};
