/* SHA-256 with Windows' own cryptography (BCrypt, bcrypt.dll). */
#include <windows.h>
/* windows.h first: bcrypt.h needs its types. */
#include <bcrypt.h>
#include <stdlib.h>

#include "EngineDigest.h"

struct sys_digest {
    BCRYPT_ALG_HANDLE algorithm;
    BCRYPT_HASH_HANDLE hash;
};

static int succeeded(NTSTATUS status) { return status >= 0; }

sys_digest* sys_digest_new(void) {
    sys_digest* digest = calloc(1, sizeof *digest);
    if (digest == NULL) return NULL;
    /* No object buffer: the system keeps the hash's state itself. */
    if (!succeeded(
            BCryptOpenAlgorithmProvider(&digest->algorithm, BCRYPT_SHA256_ALGORITHM, NULL, 0)) ||
        !succeeded(BCryptCreateHash(digest->algorithm, &digest->hash, NULL, 0, NULL, 0, 0))) {
        sys_digest_free(digest);
        return NULL;
    }
    return digest;
}

int sys_digest_add(sys_digest* digest, const void* data, size_t size) {
    /* BCryptHashData takes at most 4 GiB less one byte at a time. */
    const unsigned char* bytes = data;
    while (size > 0) {
        const ULONG piece = size > 0x7FFFFFFF ? 0x7FFFFFFF : (ULONG)size;
        if (!succeeded(BCryptHashData(digest->hash, (PUCHAR)bytes, piece, 0))) return 0;
        bytes += piece;
        size -= piece;
    }
    return 1;
}

int sys_digest_finish(sys_digest* digest, unsigned char out[KRN_SHA256_SIZE]) {
    return succeeded(BCryptFinishHash(digest->hash, out, KRN_SHA256_SIZE, 0));
}

void sys_digest_free(sys_digest* digest) {
    if (digest == NULL) return;
    if (digest->hash != NULL) BCryptDestroyHash(digest->hash);
    if (digest->algorithm != NULL) BCryptCloseAlgorithmProvider(digest->algorithm, 0);
    free(digest);
}
