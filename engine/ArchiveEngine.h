/* The archive engine's C interface. */
#ifndef KRN_ARCHIVE_ENGINE_H
#define KRN_ARCHIVE_ENGINE_H

#ifdef __cplusplus
extern "C" {
#endif

#define KRN_ENGINE_EXPORT __attribute__((visibility("default")))

/* Interface version; the launcher refuses an engine of another version. */
KRN_ENGINE_EXPORT int krn_engine_version(void);

#ifdef __cplusplus
}
#endif

#endif
