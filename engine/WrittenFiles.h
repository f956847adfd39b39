/* What an extraction put on disk, taken as the data is written: every file
 * and link with its size and SHA-256, and the bytes written so far. A
 * decoding thread calls begin, add for each piece and end for the file it
 * writes; several threads may do so at once, one file each. The byte count
 * may be read from any thread while they write. */
#ifndef KRN_WRITTEN_FILES_H
#define KRN_WRITTEN_FILES_H

#include <stddef.h>

#include "EngineDigest.h"

typedef struct written_files written_files;
typedef struct written_file written_file;

/* One finished entry, with its name relative to the target directory ('/'
 * between steps). */
typedef struct {
    char* name;
    int is_link;
    unsigned long long size;
    unsigned char sha256[KRN_SHA256_SIZE];
} written_entry;

written_files* written_new(void);
void written_free(written_files* files);

/* Starts the file `name` (a link when `is_link`, which takes no data); NULL
 * when memory or the digest library fails. */
written_file* written_begin(written_files* files, const char* name, int is_link);
/* Adds the next piece of the file's data; 0 when the digest failed. */
int written_add(written_file* file, const void* data, size_t size);
/* Ends the file: with `complete` it joins the list (0 when that fails), else
 * it is dropped. The handle is gone afterwards. */
int written_end(written_file* file, int complete);

/* Bytes of file data added so far, by every thread. */
unsigned long long written_bytes(const written_files* files);
size_t written_count(const written_files* files);
/* The finished entries in the order they ended; valid until written_free. */
const written_entry* written_at(const written_files* files, size_t index);

#endif
