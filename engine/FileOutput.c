/* Output files over the system's calls (EngineSystem.h), recorded as they are
 * written (WrittenFiles.h). */
#include "FileOutput.h"

#include <stdlib.h>
#include <string.h>

#include "EngineSystem.h"

/* Writes one output file and keeps its record of size and digest in step. output_create begins the
   record first when the file is written in order, then creates the file; output_write puts bytes
   at their offset and feeds the record if there is one. Without one, output_finish reads the
   closed file back from its path. Either output_finish or output_discard must end an output, once,
   since both free it. */
struct output_file {
    sys_file* file;
    char* path;
    written_files* list;
    written_file* record; /* NULL until the data is read back, when not in order */
    char* name;
};

static const size_t kReadBack = (size_t)1 << 20;

static void free_output(output_file* f) {
    free(f->path);
    free(f->name);
    free(f);
}

output_file* output_create(const char* path, written_files* list, const char* name, int in_order) {
    output_file* f = calloc(1, sizeof *f);
    if (f == NULL) return NULL;
    f->path = strdup(path);
    f->name = strdup(name);
    f->list = list;
    if (f->path == NULL || f->name == NULL ||
        (in_order && (f->record = written_begin(list, name, 0)) == NULL)) {
        if (f->record != NULL) written_end(f->record, 0);
        free_output(f);
        return NULL;
    }
    f->file = sys_create_file(path);
    if (f->file == NULL) {
        if (f->record != NULL) written_end(f->record, 0);
        free_output(f);
        return NULL;
    }
    return f;
}

int output_write(output_file* f, const void* data, size_t size, unsigned long long offset) {
    if (!sys_write_at(f->file, data, size, offset)) return 0;
    /* -1 tells a failed digest apart from a failed write, which gives 0; a file out of order has
       no record yet and passes. */
    return f->record == NULL || written_add(f->record, data, size) ? 1 : -1;
}

/* The digest of a file written in pieces out of order, from the disk. */
static written_file* read_back(output_file* f) {
    written_file* record = written_begin(f->list, f->name, 0);
    sys_file* in = record != NULL ? sys_open_read(f->path) : NULL;
    unsigned char* buf = in != NULL ? malloc(kReadBack) : NULL;
    int ok = buf != NULL;
    for (unsigned long long at = 0; ok;) {
        size_t got = 0;
        ok = sys_read_at(in, buf, kReadBack, at, &got) && written_add(record, buf, got);
        if (got == 0) break;
        at += got;
    }
    free(buf);
    sys_close_file(in);
    if (!ok && record != NULL) {
        written_end(record, 0);
        record = NULL;
    }
    return record;
}

int output_finish(output_file* f, mode_t perm, unsigned long long filetime) {
    const int finished = sys_finish_file(f->file, perm, filetime);
    f->file = NULL;
    /* The read back opens the path anew, so it comes after sys_finish_file has let go of the file. */
    if (finished && f->record == NULL) f->record = read_back(f);
    int result = finished ? 1 : 0;
    if (finished && (f->record == NULL || !written_end(f->record, 1)))
        result = -1;
    else if (!finished && f->record != NULL)
        written_end(f->record, 0);
    /* Both 0 and -1 remove the file, so none stays on disk without a completed record. */
    if (result != 1) sys_remove_file(f->path);
    free_output(f);
    return result;
}

void output_discard(output_file* f) {
    sys_close_file(f->file);
    sys_remove_file(f->path);
    if (f->record != NULL) written_end(f->record, 0);
    free_output(f);
}
