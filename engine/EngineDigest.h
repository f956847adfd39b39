/* SHA-256 over data that arrives in pieces, from the system's library: one
 * file per system (EngineDigestOpenSsl.c, EngineDigestBCrypt.c). */
#ifndef KRN_ENGINE_DIGEST_H
#define KRN_ENGINE_DIGEST_H

#include <stddef.h>

#define KRN_SHA256_SIZE 32

typedef struct sys_digest sys_digest;

/* A new SHA-256 state; NULL when the library cannot give one. */
sys_digest* sys_digest_new(void);
/* 0 when the library failed; the state is of no use afterwards. */
int sys_digest_add(sys_digest* digest, const void* data, size_t size);
int sys_digest_finish(sys_digest* digest, unsigned char out[KRN_SHA256_SIZE]);
void sys_digest_free(sys_digest* digest);

#endif
