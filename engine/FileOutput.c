/* Output files over the system's calls (EngineSystem.h). */
#include "FileOutput.h"

#include "EngineSystem.h"

struct output_file;

output_file* output_create(const char* path) { return (output_file*)sys_create_file(path); }

int output_write(output_file* f, const void* data, size_t size, unsigned long long offset) {
    return sys_write_at((sys_file*)f, data, size, offset);
}

int output_finish(output_file* f, mode_t perm, unsigned long long filetime) {
    return sys_finish_file((sys_file*)f, perm, filetime);
}

void output_discard(output_file* f, const char* path) {
    sys_close_file((sys_file*)f);
    sys_remove_file(path);
}
