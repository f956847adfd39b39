/* The one path every byte of an extracted file takes on its way to disk: a
 * file is created, written at offsets (from any decoding thread, pieces in
 * any order), then finished or discarded. What should see the data as it is
 * written hooks in here, once for every reader. */
#ifndef KRN_FILE_OUTPUT_H
#define KRN_FILE_OUTPUT_H

#include <stddef.h>
#include <sys/types.h>

typedef struct output_file output_file;

/* NULL with the system's error when `path` cannot be created. */
output_file* output_create(const char* path);
int output_write(output_file* f, const void* data, size_t size, unsigned long long offset);
/* Every byte was written: the file gets `perm` and its time (100 ns steps
 * since 1601, 0 for none) and is closed. */
int output_finish(output_file* f, mode_t perm, unsigned long long filetime);
/* The file is incomplete or wrong: closed and removed. */
void output_discard(output_file* f, const char* path);

#endif
