/* The one path every byte of a file the SDK's reader extracts takes on its
 * way to disk: a file is created, written at offsets (from any decoding
 * thread), then finished or discarded, and what was written is recorded with
 * its size and SHA-256 (WrittenFiles.h). */
#ifndef KRN_FILE_OUTPUT_H
#define KRN_FILE_OUTPUT_H

#include <stddef.h>
#include <sys/types.h>

#include "WrittenFiles.h"

typedef struct output_file output_file;

/* Creates `path` for the entry `name` (relative to the target directory),
 * recorded in `list`. `in_order`: one thread writes it from its start to its
 * end, so its digest is taken as it is written; otherwise its pieces come in
 * any order from several threads and it is read back once whole. NULL with
 * the system's error when `path` cannot be created. */
output_file* output_create(const char* path, written_files* list, const char* name, int in_order);
int output_write(output_file* f, const void* data, size_t size, unsigned long long offset);
/* Every byte was written: the file gets `perm` and its time (100 ns steps
 * since 1601, 0 for none), is closed and joins the list. 0 on failure, with
 * the system's error, or -1 when the digest failed. */
int output_finish(output_file* f, mode_t perm, unsigned long long filetime);
/* The file is incomplete or wrong: closed and removed, and not listed. */
void output_discard(output_file* f);

#endif
