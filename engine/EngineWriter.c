/* The writer of extracted data (EngineWriter.h): a ring of slots filled by
 * the decoding thread and emptied, oldest first, by the writing thread. */
#include "EngineWriter.h"

#include <stdlib.h>
#include <string.h>

#include "EngineSystem.h"

#define SLOTS 8
#define SLOT_BYTES ((size_t)512 * 1024)

typedef struct {
    la_int64_t offset;
    size_t size;
} slot;

struct engine_writer {
    sys_sync* sync;
    sys_thread* thread;  /* NULL: blocks are written at once */
    unsigned char* data; /* SLOTS * SLOT_BYTES */
    slot slots[SLOTS];
    /* Under the lock: the queued slots [first, first + queued), the writing
     * thread's failure, and the end of the thread. */
    size_t first;
    size_t queued;
    int failed;
    int stopping;
    struct archive* disk;
    /* The decoding thread's own: whether it fills a slot, and which (the one
     * after the queued ones, untouched by the writing thread). */
    int filling;
    size_t fill;
};

static void write_slots(void* writer) {
    engine_writer* w = writer;
    sys_lock(w->sync);
    for (;;) {
        while (w->queued == 0 && !w->stopping) sys_wait(w->sync);
        if (w->queued == 0) break;
        const size_t i = w->first;
        const int skip = w->failed;
        sys_unlock(w->sync);
        /* After a failure the rest of the entry is dropped unwritten. */
        const int ok =
            skip || archive_write_data_block(w->disk, w->data + i * SLOT_BYTES, w->slots[i].size,
                                             w->slots[i].offset) == ARCHIVE_OK;
        sys_lock(w->sync);
        if (!ok) w->failed = 1;
        w->first = (w->first + 1) % SLOTS;
        --w->queued;
        sys_wake_all(w->sync);
    }
    sys_unlock(w->sync);
}

engine_writer* writer_new(void) {
    engine_writer* w = calloc(1, sizeof *w);
    if (w == NULL) return NULL;
    w->sync = sys_sync_new();
    w->data = malloc(SLOTS * SLOT_BYTES);
    if (w->sync == NULL || w->data == NULL) {
        if (w->sync != NULL) sys_sync_free(w->sync);
        free(w->data);
        free(w);
        return NULL;
    }
    w->thread = sys_thread_start(write_slots, w);
    return w;
}

void writer_free(engine_writer* w) {
    if (w == NULL) return;
    if (w->thread != NULL) {
        sys_lock(w->sync);
        w->stopping = 1;
        sys_wake_all(w->sync);
        sys_unlock(w->sync);
        sys_thread_join(w->thread);
    }
    sys_sync_free(w->sync);
    free(w->data);
    free(w);
}

void writer_begin(engine_writer* w, struct archive* disk) {
    sys_lock(w->sync);
    w->disk = disk;
    w->failed = 0;
    sys_unlock(w->sync);
    w->filling = 0;
}

/* Hands the slot being filled to the writing thread. */
static int hand_over(engine_writer* w) {
    sys_lock(w->sync);
    if (w->filling) {
        w->filling = 0;
        ++w->queued;
        sys_wake_all(w->sync);
    }
    const int ok = !w->failed;
    sys_unlock(w->sync);
    return ok;
}

int writer_put(engine_writer* w, const void* data, size_t size, la_int64_t offset) {
    if (w->thread == NULL) {
        if (!w->failed && archive_write_data_block(w->disk, data, size, offset) != ARCHIVE_OK) {
            w->failed = 1;
        }
        return !w->failed;
    }
    const unsigned char* bytes = data;
    while (size > 0) {
        slot* s = NULL;
        if (w->filling) {
            s = &w->slots[w->fill];
            if (s->offset + (la_int64_t)s->size != offset || s->size == SLOT_BYTES) {
                if (!hand_over(w)) return 0;
                s = NULL;
            }
        }
        if (s == NULL) {
            sys_lock(w->sync);
            while (w->queued == SLOTS && !w->failed) sys_wait(w->sync);
            const int ok = !w->failed;
            w->fill = (w->first + w->queued) % SLOTS;
            sys_unlock(w->sync);
            if (!ok) return 0;
            s = &w->slots[w->fill];
            s->offset = offset;
            s->size = 0;
            w->filling = 1;
        }
        const size_t n = size < SLOT_BYTES - s->size ? size : SLOT_BYTES - s->size;
        memcpy(w->data + w->fill * SLOT_BYTES + s->size, bytes, n);
        s->size += n;
        bytes += n;
        size -= n;
        offset += (la_int64_t)n;
    }
    return 1;
}

int writer_end(engine_writer* w) {
    if (w->thread == NULL) return !w->failed;
    hand_over(w);
    sys_lock(w->sync);
    while (w->queued > 0) sys_wait(w->sync);
    const int ok = !w->failed;
    sys_unlock(w->sync);
    return ok;
}
