// SHA-256 over data that arrives in pieces (OpenSSL EVP), for the package
// check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct evp_md_ctx_st;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // False when the digest could not be set up or updated; it then stays false.
    bool ok() const { return ok_; }
    void Reset();
    void Update(const void* data, std::size_t size);
    // Adds the first `size` bytes of `file`, read from its current position.
    // False when fewer bytes could be read.
    bool UpdateFromFile(std::FILE* file, std::uint64_t size);
    // 64 lower-case hex digits of everything added since the last Reset;
    // empty when the digest failed.
    std::string HexDigest();

private:
    struct Free {
        void operator()(evp_md_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> ctx_;
    bool ok_ = false;
};
