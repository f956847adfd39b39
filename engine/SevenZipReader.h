/* Reading 7z archives with the LZMA SDK's decoder, on every core: the
 * independent blocks of each LZMA2 stream and the folders are decoded at
 * once, the ones with the most packed bytes first, and each thread writes
 * the files its data belongs to (FileOutput.h) in a window of about one
 * dictionary. The caller (ArchiveEngine.c) checks the entries; this reads
 * them and their data. */
#ifndef KRN_SEVEN_ZIP_READER_H
#define KRN_SEVEN_ZIP_READER_H

#include <archive_entry.h>
#include <stddef.h>
#include <sys/types.h>

#include "WrittenFiles.h"

typedef struct sdk_reader sdk_reader;

/* The archive at the engine path `path` when this reader takes it whole:
 * every folder uses Copy, LZMA or LZMA2, alone or behind one branch or delta
 * filter, and every entry with data is a file or a link. NULL otherwise
 * (encrypted, other methods, damaged headers, no archive): the caller reads
 * it with libarchive, whose text then tells what is wrong. */
sdk_reader* sdk_open(const char* path);
void sdk_free(sdk_reader* r);

/* Finds the blocks to share out and decodes the targets of the symbolic
 * links (entries need them for their checks); nothing is written. 0 with the
 * text in `error`. */
int sdk_prepare(sdk_reader* r, char* error, size_t size);

unsigned sdk_entry_count(const sdk_reader* r);
/* Entry `i` as libarchive would describe it; 0 when its name is no UTF-16. */
int sdk_entry(const sdk_reader* r, unsigned i, struct archive_entry* entry);

/* Entry `i`, a file with data, is written to the engine path `path` with
 * `perm`; `name` is the name errors show, `normal` the one `written` lists. */
int sdk_set_target(sdk_reader* r, unsigned i, const char* path, const char* name,
                   const char* normal, mode_t perm);
/* Writes the data of every file given a target, checks each file's CRC and
 * lists each whole file in `written`. On failure every file that is not
 * whole and right is removed; 0 with the text in `error`. */
int sdk_extract(sdk_reader* r, written_files* written, char* error, size_t size);

#endif
