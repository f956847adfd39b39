/* The list of written files: a lock-free byte count and a short spin lock
 * around the list, so that no system threading library is needed. */
#include "WrittenFiles.h"

#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>

/* Collects finished files from several threads into one growing array. Each thread fills its own
   handle without locking, feeding data to a digest and to the shared byte total. Only ending a
   complete file takes the spin lock, to copy its entry into the array. */
struct written_files {
    atomic_ullong bytes;
    atomic_flag busy;
    written_entry* entries;
    size_t count;
    size_t capacity;
};

struct written_file {
    written_files* files;
    sys_digest* digest;
    written_entry entry;
};

written_files* written_new(void) {
    written_files* files = calloc(1, sizeof *files);
    if (files == NULL) return NULL;
    atomic_init(&files->bytes, 0);
    atomic_flag_clear(&files->busy);
    return files;
}

void written_free(written_files* files) {
    if (files == NULL) return;
    for (size_t i = 0; i < files->count; ++i) free(files->entries[i].name);
    free(files->entries);
    free(files);
}

written_file* written_begin(written_files* files, const char* name, int is_link) {
    written_file* file = calloc(1, sizeof *file);
    if (file == NULL) return NULL;
    file->files = files;
    file->entry.is_link = is_link;
    file->entry.name = strdup(name);
    file->digest = sys_digest_new();
    if (file->entry.name == NULL || file->digest == NULL) {
        /* Ending as incomplete skips the digest's finish and the list, so it can release a
           half-built handle. */
        written_end(file, 0);
        return NULL;
    }
    /* One spelling on every system. */
    for (char* c = file->entry.name; *c != '\0'; ++c) {
        if (*c == '\\') *c = '/';
    }
    return file;
}

int written_add(written_file* file, const void* data, size_t size) {
    if (!sys_digest_add(file->digest, data, size)) return 0;
    file->entry.size += size;
    /* Relaxed order is enough because no other data is published through this total. Bytes of a
       file dropped later stay counted. */
    atomic_fetch_add_explicit(&file->files->bytes, size, memory_order_relaxed);
    return 1;
}

static int append(written_files* files, const written_entry* entry) {
    /* Acquire pairs with the release below, so each holder sees the array, count and capacity its
       predecessor left. */
    while (atomic_flag_test_and_set_explicit(&files->busy, memory_order_acquire)) {
    }
    int ok = 1;
    if (files->count == files->capacity) {
        /* Grows 64, 128, 256, so the 65th entry triggers the second allocation. */
        const size_t capacity = files->capacity == 0 ? 64 : files->capacity * 2;
        /* A separate pointer keeps the old list intact when realloc fails. */
        written_entry* grown = realloc(files->entries, capacity * sizeof *grown);
        if (grown == NULL) {
            ok = 0;
        } else {
            files->entries = grown;
            files->capacity = capacity;
        }
    }
    if (ok) files->entries[files->count++] = *entry;
    atomic_flag_clear_explicit(&files->busy, memory_order_release);
    return ok;
}

int written_end(written_file* file, int complete) {
    /* The order matters: the hash must be in the entry before append copies it. */
    int ok = complete && sys_digest_finish(file->digest, file->entry.sha256) &&
             append(file->files, &file->entry);
    /* Once appended, the name belongs to the list and written_free releases it. */
    if (!ok) free(file->entry.name);
    sys_digest_free(file->digest);
    free(file);
    /* Dropping a file on request counts as success. */
    return ok || !complete;
}

unsigned long long written_bytes(const written_files* files) {
    return atomic_load_explicit(&((written_files*)files)->bytes, memory_order_relaxed);
}

size_t written_count(const written_files* files) { return files->count; }

const written_entry* written_at(const written_files* files, size_t index) {
    return index < files->count ? &files->entries[index] : NULL;
}
