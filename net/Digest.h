// A message digest over data that arrives in pieces: MD5 for the report
// signature, SHA-256 for the package check. The hashing itself is the
// platform's (net/digest/: OpenSSL EVP on Linux, BCrypt on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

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
    // The hashing backend's state and its three steps, one file per backend.
    struct State;
    struct Free {
        void operator()(State* state) const;
    };
    static State* NewState(Kind kind);
    static bool Begin(State& state);
    static bool Add(State& state, const void* data, std::size_t size);
    // The raw digest of everything added since Begin.
    static bool Finish(State& state, std::string& bytes);

    std::unique_ptr<State, Free> state_;
    bool ok_ = false;
};
