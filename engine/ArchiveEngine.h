/* The archive engine's C interface: open one 7z archive and extract all of it
 * into a directory, with a readable text for whatever went wrong. */
#ifndef KRN_ARCHIVE_ENGINE_H
#define KRN_ARCHIVE_ENGINE_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(KRN_ENGINE_BUILDING)
#define KRN_ENGINE_EXPORT __declspec(dllexport)
#elif defined(_WIN32)
#define KRN_ENGINE_EXPORT
#else
#define KRN_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

/* Interface version; the launcher refuses an engine of another version. */
#define KRN_ENGINE_VERSION 4
KRN_ENGINE_EXPORT int krn_engine_version(void);

typedef struct krn_archive krn_archive;

/* Results of the calls below. */
#define KRN_OK 0
#define KRN_FAILED (-1)

/* A new, empty handle; NULL only when memory runs out. */
KRN_ENGINE_EXPORT krn_archive* krn_archive_new(void);
/* Opens the 7z archive at `path` and checks its format. Paths here are
 * file-system bytes on POSIX and UTF-8 on Windows whatever the thread's code
 * page (the launcher's one rule for narrow paths), as is the error text. */
KRN_ENGINE_EXPORT int krn_archive_open(krn_archive* archive, const char* path);
/* Refuses every entry that would replace `path` or land below it: the
 * caller's own files, when the target directory holds them. A relative path
 * is taken from the current directory at extraction time. Up to 16 paths. */
KRN_ENGINE_EXPORT int krn_archive_protect(krn_archive* archive, const char* path);
/* The entry `name` (relative to the target directory, not a folder) is
 * written under a temporary name (`name` followed by KRN_HELD_SUFFIX) and
 * renamed into place only after every other entry was extracted: it exists
 * only after a complete extraction. */
#define KRN_HELD_SUFFIX ".incomplete"
KRN_ENGINE_EXPORT int krn_archive_hold_back(krn_archive* archive, const char* name);
/* Extracts every entry of the opened archive below `directory`, which is
 * created when missing. Every entry is checked first (names, kinds, link
 * targets, protected paths) and the declared unpacked size is compared with
 * the free space there, so a refused archive writes nothing. Any damaged
 * entry, warning or refused entry fails the whole extraction; nothing is ever
 * written outside `directory`. One call per opened archive. */
KRN_ENGINE_EXPORT int krn_archive_extract(krn_archive* archive, const char* directory);
/* Staged extraction: every file and link is written beside its place under
 * its name followed by `suffix` (such as ".krn-new"); nothing already at a
 * place is replaced or removed, only missing folders are created, and the
 * caller puts the staged entries in place. An entry whose name ends in
 * `suffix`, a folder where a file is, or a file below one is refused. The
 * hold-back setting has no effect then. */
KRN_ENGINE_EXPORT int krn_archive_stage(krn_archive* archive, const char* suffix);
/* While krn_archive_extract runs, from any thread: the bytes of file data
 * written so far and the total the archive declares (0 until every entry was
 * checked). */
KRN_ENGINE_EXPORT void krn_archive_progress(const krn_archive* archive, unsigned long long* written,
                                            unsigned long long* total);
/* After an extraction (whole or failed): how many files and links it wrote
 * completely, and each one's name relative to the target directory (UTF-8 on
 * every system, '/' between steps, valid while the handle lives), kind, size
 * and SHA-256, taken from the data as it was written. */
KRN_ENGINE_EXPORT unsigned long krn_archive_written_count(const krn_archive* archive);
KRN_ENGINE_EXPORT int krn_archive_written(krn_archive* archive, unsigned long index,
                                          const char** name, int* is_link, unsigned long long* size,
                                          unsigned char sha256[32]);
/* Text of the last failure on `archive` ("" when none); valid until the next
 * call on it. */
KRN_ENGINE_EXPORT const char* krn_archive_error(const krn_archive* archive);
KRN_ENGINE_EXPORT void krn_archive_free(krn_archive* archive);

/* Function types, for callers that load the engine at run time. */
typedef int (*krn_engine_version_fn)(void);
typedef krn_archive* (*krn_archive_new_fn)(void);
typedef int (*krn_archive_open_fn)(krn_archive*, const char*);
typedef int (*krn_archive_protect_fn)(krn_archive*, const char*);
typedef int (*krn_archive_hold_back_fn)(krn_archive*, const char*);
typedef int (*krn_archive_extract_fn)(krn_archive*, const char*);
typedef const char* (*krn_archive_error_fn)(const krn_archive*);
typedef void (*krn_archive_free_fn)(krn_archive*);
typedef int (*krn_archive_stage_fn)(krn_archive*, const char*);
typedef void (*krn_archive_progress_fn)(const krn_archive*, unsigned long long*,
                                        unsigned long long*);
typedef unsigned long (*krn_archive_written_count_fn)(const krn_archive*);
typedef int (*krn_archive_written_fn)(krn_archive*, unsigned long, const char**, int*,
                                      unsigned long long*, unsigned char*);

#ifdef __cplusplus
}
#endif

#endif
