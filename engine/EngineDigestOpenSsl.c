/* SHA-256 with OpenSSL's EVP interface (libcrypto). */
#include <openssl/evp.h>
#include <stdlib.h>

#include "EngineDigest.h"

struct sys_digest {
    EVP_MD_CTX* ctx;
};

sys_digest* sys_digest_new(void) {
    sys_digest* digest = malloc(sizeof *digest);
    if (digest == NULL) return NULL;
    /* `ctx` is assigned before any path can reach `sys_digest_free`, so plain `malloc` is enough;
       a NULL context is accepted there, as `EVP_MD_CTX_free` ignores it. */
    digest->ctx = EVP_MD_CTX_new();
    if (digest->ctx == NULL || EVP_DigestInit_ex(digest->ctx, EVP_sha256(), NULL) != 1) {
        sys_digest_free(digest);
        return NULL;
    }
    return digest;
}

int sys_digest_add(sys_digest* digest, const void* data, size_t size) {
    return EVP_DigestUpdate(digest->ctx, data, size) == 1;
}

/* Ends the hash: no more data may be added afterwards, only `sys_digest_free` remains to be
   called. */
int sys_digest_finish(sys_digest* digest, unsigned char out[KRN_SHA256_SIZE]) {
    unsigned int length = 0;
    return EVP_DigestFinal_ex(digest->ctx, out, &length) == 1 && length == KRN_SHA256_SIZE;
}

void sys_digest_free(sys_digest* digest) {
    if (digest == NULL) return;
    EVP_MD_CTX_free(digest->ctx);
    free(digest);
}
