/* The archive engine's C interface: open one 7z archive and extract all of it
 * into a directory, with a readable text for whatever went wrong. */
#ifndef KRN_ARCHIVE_ENGINE_H
#define KRN_ARCHIVE_ENGINE_H

#ifdef __cplusplus
extern "C" {
#endif

#define KRN_ENGINE_EXPORT __attribute__((visibility("default")))

/* Interface version; the launcher refuses an engine of another version. */
#define KRN_ENGINE_VERSION 2
KRN_ENGINE_EXPORT int krn_engine_version(void);

typedef struct krn_archive krn_archive;

/* Results of the calls below. */
#define KRN_OK 0
#define KRN_FAILED (-1)

/* A new, empty handle; NULL only when memory runs out. */
KRN_ENGINE_EXPORT krn_archive* krn_archive_new(void);
/* Opens the 7z archive at `path` (file-system bytes) and checks its format. */
KRN_ENGINE_EXPORT int krn_archive_open(krn_archive* archive, const char* path);
/* Extracts every entry of the opened archive below `directory`, which is
 * created when missing. Any damaged entry, warning or refused name fails the
 * whole extraction; nothing is ever written outside `directory`. One call per
 * opened archive. */
KRN_ENGINE_EXPORT int krn_archive_extract(krn_archive* archive, const char* directory);
/* Text of the last failure on `archive` ("" when none); valid until the next
 * call on it. */
KRN_ENGINE_EXPORT const char* krn_archive_error(const krn_archive* archive);
KRN_ENGINE_EXPORT void krn_archive_free(krn_archive* archive);

/* Function types, for callers that load the engine at run time. */
typedef int (*krn_engine_version_fn)(void);
typedef krn_archive* (*krn_archive_new_fn)(void);
typedef int (*krn_archive_open_fn)(krn_archive*, const char*);
typedef int (*krn_archive_extract_fn)(krn_archive*, const char*);
typedef const char* (*krn_archive_error_fn)(const krn_archive*);
typedef void (*krn_archive_free_fn)(krn_archive*);

#ifdef __cplusplus
}
#endif

#endif
