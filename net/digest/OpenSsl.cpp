// Message digests with OpenSSL EVP.
#include <openssl/evp.h>

#include "net/Digest.h"

// Hashes data piece by piece with MD5 or SHA-256, in one EVP context per state. Begin sets that
// context up afresh, so it can serve one digest after another; Finish gives raw bytes, not hex.
struct Digest::State {
    const EVP_MD* md = nullptr;
    EVP_MD_CTX* ctx = nullptr;
};

void Digest::Free::operator()(State* state) const {
    EVP_MD_CTX_free(state->ctx);
    delete state;
}

Digest::State* Digest::NewState(Kind kind) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx == nullptr) return nullptr;
    return new State{kind == Kind::kMd5 ? EVP_md5() : EVP_sha256(), ctx};
}

bool Digest::Begin(State& state) { return EVP_DigestInit_ex(state.ctx, state.md, nullptr) == 1; }

bool Digest::Add(State& state, const void* data, std::size_t size) {
    return EVP_DigestUpdate(state.ctx, data, size) == 1;
}

bool Digest::Finish(State& state, std::string& bytes) {
    // Room for the longest EVP digest; `length` tells how much was filled, 16 bytes for MD5 or 32
    // for SHA-256.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state.ctx, digest, &length) != 1) return false;
    bytes.assign(reinterpret_cast<const char*>(digest), length);
    return true;
}
