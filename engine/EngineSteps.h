/* Walking the steps of a name and joining steps to a path, with the
 * separators of the system (EngineSystem.h). */
#ifndef KRN_ENGINE_STEPS_H
#define KRN_ENGINE_STEPS_H

#include <string.h>

#include "EngineSystem.h"

/* Steps of a relative name, ignoring empty and "." steps. */
typedef struct {
    const char* next;
    const char* step;
    size_t length;
} step_walk;

static inline int next_step(step_walk* w) {
    for (;;) {
        while (sys_is_separator(*w->next)) ++w->next;
        if (*w->next == '\0') return 0;
        w->step = w->next;
        while (!sys_is_separator(*w->next) && *w->next != '\0') ++w->next;
        w->length = (size_t)(w->next - w->step);
        if (!(w->length == 1 && w->step[0] == '.')) return 1;
    }
}

static inline int is_dotdot(const step_walk* w) {
    return w->length == 2 && w->step[0] == '.' && w->step[1] == '.';
}

/* Appends a separator and `step` to the absolute path `path` (of capacity
 * KRN_PATH_MAX); no separator is doubled after a root such as "/" or "C:\". */
static inline int append_step(char* path, const char* step, size_t length) {
    size_t used = strlen(path);
    if (used > 0 && sys_is_separator(path[used - 1])) --used;
    if (used + 1 + length >= KRN_PATH_MAX) return 0;
    path[used] = sys_separator();
    memcpy(path + used + 1, step, length);
    path[used + 1 + length] = '\0';
    return 1;
}

#endif
