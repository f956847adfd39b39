/* The writer of extracted data: the thread that decodes hands each entry's
 * blocks over and goes on decoding while a second thread writes them, through
 * a bounded queue of a few MiB. Only the data of regular files goes this way;
 * headers, checks and the end of an entry stay on the decoding thread, which
 * waits for the queue to empty before it ends the entry. Without a second
 * thread the blocks are written at once. */
#ifndef KRN_ENGINE_WRITER_H
#define KRN_ENGINE_WRITER_H

#include <archive.h>
#include <stddef.h>

typedef struct engine_writer engine_writer;

/* NULL only when memory runs out. */
engine_writer* writer_new(void);
/* Waits for the thread's end; the queue must be empty (writer_end). */
void writer_free(engine_writer* w);
/* Starts an entry whose data goes to `disk` after archive_write_header. */
void writer_begin(engine_writer* w, struct archive* disk);
/* Queues a copy of one block; 0 once a write of this entry has failed. */
int writer_put(engine_writer* w, const void* data, size_t size, la_int64_t offset);
/* Waits until every queued block is written; 0 when a write failed, its
 * reason then in `disk`'s error. */
int writer_end(engine_writer* w);

#endif
