// Message digests with Windows' own cryptography (BCrypt, bcrypt.dll).
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include "net/Digest.h"

namespace {

// Computes MD5 or SHA-256 piece by piece with a CNG provider and a hash object made from it.
// NewState opens the provider and asks it for the digest length; Begin makes the hash object, Add
// feeds it and Finish takes the raw bytes out. A finished hash object takes no more data, so Begin
// must run again before the next Add.
bool Succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

struct Digest::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ULONG length = 0;

    // Clearing the handle lets Begin and Free both call this without destroying one hash twice.
    void CloseHash() {
        if (hash != nullptr) BCryptDestroyHash(hash);
        hash = nullptr;
    }
};

// The hash goes before the provider it was created from.
void Digest::Free::operator()(State* state) const {
    state->CloseHash();
    if (state->algorithm != nullptr) BCryptCloseAlgorithmProvider(state->algorithm, 0);
    delete state;
}

Digest::State* Digest::NewState(Kind kind) {
    // Held with Free from the start, so an early return also closes a provider already opened.
    std::unique_ptr<State, Free> state(new State);
    const wchar_t* name = kind == Kind::kMd5 ? BCRYPT_MD5_ALGORITHM : BCRYPT_SHA256_ALGORITHM;
    if (!Succeeded(BCryptOpenAlgorithmProvider(&state->algorithm, name, nullptr, 0))) {
        return nullptr;
    }
    ULONG length = 0;
    ULONG written = 0;
    if (!Succeeded(BCryptGetProperty(state->algorithm, BCRYPT_HASH_LENGTH,
                                     reinterpret_cast<PUCHAR>(&length), sizeof length, &written,
                                     0)) ||
        length == 0) {
        return nullptr;
    }
    state->length = length;
    return state.release();
}

bool Digest::Begin(State& state) {
    state.CloseHash();
    // No object buffer: the system keeps the hash's state itself.
    return Succeeded(BCryptCreateHash(state.algorithm, &state.hash, nullptr, 0, nullptr, 0, 0));
}

bool Digest::Add(State& state, const void* data, std::size_t size) {
    // BCryptHashData takes at most 4 GiB less one byte at a time.
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // The cap keeps the size within a ULONG: 5 GiB goes in as 2147483647, 2147483647 and
        // 1073741826 bytes.
        const ULONG piece = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<ULONG>(size);
        if (!Succeeded(BCryptHashData(state.hash, const_cast<PUCHAR>(bytes), piece, 0))) {
            return false;
        }
        bytes += piece;
        size -= piece;
    }
    return true;
}

bool Digest::Finish(State& state, std::string& bytes) {
    // Filled aside, so `bytes` keeps its old content on failure.
    std::string digest(state.length, '\0');
    if (!Succeeded(BCryptFinishHash(state.hash, reinterpret_cast<PUCHAR>(digest.data()),
                                    state.length, 0))) {
        return false;
    }
    bytes = std::move(digest);
    return true;
}
