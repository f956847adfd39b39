/* The archive engine: extracts 7z archives, refusing anything that would land
 * outside the target directory. An archive the LZMA SDK's reader takes whole
 * is read by it (SevenZipReader.h), any other by libarchive; the rules are the
 * same for both. The system's part lives behind EngineSystem.h. */
#include "ArchiveEngine.h"

#include <archive.h>
#include <archive_entry.h>
#include <errno.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "EngineSteps.h"
#include "EngineSystem.h"
#include "SevenZipReader.h"
#include "WrittenFiles.h"

#define KRN_MAX_PROTECTED 16

struct krn_archive {
    struct archive* reader; /* libarchive's, or NULL when the SDK reads it */
    sdk_reader* sdk;
    struct archive_entry* sdk_entry; /* the SDK's entry in hand */
    unsigned sdk_next;
    /* Links, written after the data so that no file is written through one,
     * and their names for the list of written files. */
    struct archive_entry** links;
    char** link_names;
    unsigned link_count;
    char* path;
    char* held; /* normalised name of the held-back entry, or NULL */
    char* protected_paths[KRN_MAX_PROTECTED];
    int protected_count;
    int extracted;
    char* stage_suffix;     /* staged extraction: the suffix of the staged names, or NULL */
    written_files* written; /* what the extraction wrote */
    atomic_ullong total;    /* data bytes the archive declares, once checked */
    /* Extraction state. */
    mode_t mask;                  /* permission bits never set: the umask and 022 */
    la_int64_t budget;            /* data bytes the archive declared and not yet written */
    char held_temp[KRN_PATH_MAX]; /* where the held-back entry is written, "" if not yet */
    char held_final[KRN_PATH_MAX];
    char staged[KRN_PATH_MAX]; /* where the staged entry is written */
    char error[1024];          /* in the caller's narrow text */
};

/* Every entry is written below the real path of the target directory, so no
 * chdir is needed (the launcher has other threads) and the prefix holds no
 * symbolic link that SECURE_SYMLINKS would refuse. SECURE_NOABSOLUTEPATHS
 * cannot be used with such prefixed names; absolute names are refused before
 * prefixing instead. SAFE_WRITES and NO_OVERWRITE_NEWER are left out on
 * purpose: a new package must replace every older file. PERM makes the
 * permission bits exactly the ones computed here (umask applied). */
static const int kDiskFlags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                              ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                              ARCHIVE_EXTRACT_UNLINK;
static const size_t kReadBlock = 1 << 16;
static const char kHeldSuffix[] = KRN_HELD_SUFFIX;

static void set_error(krn_archive* a, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
static void set_error(krn_archive* a, const char* format, ...) {
    char text[sizeof a->error];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    sys_to_caller(text, a->error, sizeof a->error);
}

static const char* text_of(struct archive* ar) {
    const char* text = archive_error_string(ar);
    if (text != NULL) return text;
    /* libarchive gives no text when a 7z archive simply ends too early. */
    return archive_errno(ar) != 0 ? strerror(archive_errno(ar)) : "damaged or incomplete archive";
}

static int enter_names(krn_archive* a, sys_names_scope** scope) {
    const char* why = NULL;
    *scope = sys_enter_names(&why);
    if (*scope == NULL && why != NULL) {
        set_error(a, "%s", why);
        return 0;
    }
    return 1;
}

static void leave_names(sys_names_scope* scope) {
    if (scope != NULL) sys_leave_names(scope);
}

int krn_engine_version(void) { return KRN_ENGINE_VERSION; }

krn_archive* krn_archive_new(void) {
    krn_archive* a = calloc(1, sizeof(krn_archive));
    if (a == NULL) return NULL;
    atomic_init(&a->total, 0);
    a->written = written_new();
    if (a->written == NULL) {
        free(a);
        return NULL;
    }
    return a;
}

static void free_links(krn_archive* a) {
    for (unsigned i = 0; i < a->link_count; ++i) {
        archive_entry_free(a->links[i]);
        free(a->link_names[i]);
    }
    free(a->links);
    free(a->link_names);
    a->links = NULL;
    a->link_names = NULL;
    a->link_count = 0;
}

void krn_archive_free(krn_archive* a) {
    if (a == NULL) return;
    if (a->reader != NULL) archive_read_free(a->reader);
    sdk_free(a->sdk);
    if (a->sdk_entry != NULL) archive_entry_free(a->sdk_entry);
    free_links(a);
    free(a->path);
    free(a->held);
    free(a->stage_suffix);
    written_free(a->written);
    for (int i = 0; i < a->protected_count; ++i) free(a->protected_paths[i]);
    free(a);
}

const char* krn_archive_error(const krn_archive* a) { return a != NULL ? a->error : ""; }

static int open_reader(krn_archive* a) {
    a->reader = archive_read_new();
    if (a->reader == NULL) {
        set_error(a, "Out of memory");
        return 0;
    }
    if (archive_read_support_format_7zip(a->reader) != ARCHIVE_OK ||
        !sys_open_archive(a->reader, a->path, kReadBlock)) {
        set_error(a, "Cannot open archive %s: %s", a->path, text_of(a->reader));
        archive_read_free(a->reader);
        a->reader = NULL;
        return 0;
    }
    return 1;
}

/* The caller's text as a new engine path, or NULL with the error set. */
static char* engine_path(krn_archive* a, const char* text) {
    char buf[KRN_PATH_MAX];
    if (!sys_from_caller(text, buf, sizeof buf)) {
        set_error(a, "Cannot use the path %s", text);
        return NULL;
    }
    char* copy = strdup(buf);
    if (copy == NULL) set_error(a, "Out of memory");
    return copy;
}

/* The SDK's reader when it takes the archive whole. */
static int open_sdk(krn_archive* a) {
    a->sdk = sdk_open(a->path);
    if (a->sdk == NULL) return 0;
    a->sdk_entry = archive_entry_new();
    if (a->sdk_entry == NULL) {
        sdk_free(a->sdk);
        a->sdk = NULL;
        return 0;
    }
    return 1;
}

int krn_archive_open(krn_archive* a, const char* path) {
    if (a == NULL || path == NULL) return KRN_FAILED;
    a->error[0] = '\0';
    if (a->reader != NULL || a->sdk != NULL) {
        set_error(a, "An archive is already open");
        return KRN_FAILED;
    }
    free(a->path);
    a->path = engine_path(a, path);
    if (a->path == NULL) return KRN_FAILED;
    sys_names_scope* scope;
    if (!enter_names(a, &scope)) return KRN_FAILED;
    const int ok = open_sdk(a) || open_reader(a);
    leave_names(scope);
    return ok ? KRN_OK : KRN_FAILED;
}

/* A relative name without empty and "." steps, each step as the system
 * names it (sys_step_length), joined by the system's separator; 0 when it
 * has no step, a ".." or empty step or does not fit. */
static int normalise(const char* name, char* out, size_t size) {
    size_t used = 0;
    step_walk w = {name, NULL, 0};
    while (next_step(&w)) {
        const size_t length = sys_step_length(w.step, w.length);
        if (is_dotdot(&w) || length == 0 || used + length + 2 > size) return 0;
        if (used > 0) out[used++] = sys_separator();
        memcpy(out + used, w.step, length);
        used += length;
    }
    out[used] = '\0';
    return used > 0;
}

int krn_archive_protect(krn_archive* a, const char* path) {
    if (a == NULL || path == NULL || path[0] == '\0') return KRN_FAILED;
    if (a->protected_count == KRN_MAX_PROTECTED) {
        set_error(a, "Too many protected paths");
        return KRN_FAILED;
    }
    char* copy = engine_path(a, path);
    if (copy == NULL) return KRN_FAILED;
    a->protected_paths[a->protected_count++] = copy;
    return KRN_OK;
}

int krn_archive_hold_back(krn_archive* a, const char* name) {
    if (a == NULL || name == NULL) return KRN_FAILED;
    char converted[KRN_PATH_MAX];
    char normal[KRN_PATH_MAX];
    if (!sys_from_caller(name, converted, sizeof converted) ||
        sys_name_problem(converted) != NULL || !normalise(converted, normal, sizeof normal)) {
        set_error(a, "Cannot hold back %s: not a relative name", name);
        return KRN_FAILED;
    }
    free(a->held);
    a->held = strdup(normal);
    return a->held != NULL ? KRN_OK : KRN_FAILED;
}

int krn_archive_stage(krn_archive* a, const char* suffix) {
    if (a == NULL || suffix == NULL || suffix[0] == '\0' || strchr(suffix, '/') != NULL ||
        strchr(suffix, '\\') != NULL)
        return KRN_FAILED;
    free(a->stage_suffix);
    a->stage_suffix = strdup(suffix);
    return a->stage_suffix != NULL ? KRN_OK : KRN_FAILED;
}

void krn_archive_progress(const krn_archive* a, unsigned long long* written,
                          unsigned long long* total) {
    if (written != NULL) *written = a != NULL ? written_bytes(a->written) : 0;
    if (total != NULL) *total = a != NULL ? atomic_load(&((krn_archive*)a)->total) : 0;
}

unsigned long krn_archive_written_count(const krn_archive* a) {
    return a != NULL ? (unsigned long)written_count(a->written) : 0;
}

int krn_archive_written(krn_archive* a, unsigned long index, const char** name, int* is_link,
                        unsigned long long* size, unsigned char sha256[32]) {
    const written_entry* entry = a != NULL ? written_at(a->written, index) : NULL;
    if (entry == NULL) return KRN_FAILED;
    if (name != NULL) *name = entry->name;
    if (is_link != NULL) *is_link = entry->is_link;
    if (size != NULL) *size = entry->size;
    if (sha256 != NULL) memcpy(sha256, entry->sha256, KRN_SHA256_SIZE);
    return KRN_OK;
}

/* Creates `path` and its missing parents. */
static int make_directories(krn_archive* a, const char* path) {
    if (path[0] == '\0') {
        set_error(a, "No directory to extract into");
        return 0;
    }
    if (!sys_make_directories(path, 0777 & ~a->mask)) {
        set_error(a, "Cannot create directory %s: %s", path, sys_error_text());
        return 0;
    }
    return 1;
}

static int check_name(krn_archive* a, const char* name) {
    const char* problem = sys_name_problem(name);
    if (problem != NULL) {
        set_error(a, "Refused entry with %s: %s", problem, name);
        return 0;
    }
    step_walk w = {name, NULL, 0};
    int steps = 0;
    while (next_step(&w)) {
        if (is_dotdot(&w)) {
            set_error(a, "Refused entry with '..' in its name: %s", name);
            return 0;
        }
        ++steps;
    }
    if (steps == 0) {
        set_error(a, "Refused entry with an empty name: \"%s\"", name);
        return 0;
    }
    return 1;
}

/* A link's target may climb with leading ".." steps no higher than the top
 * directory and then only descend. The link's own folder is a real directory
 * (SECURE_SYMLINKS refuses writing through links), so the leading steps mean
 * what they say; a ".." after a name could pass back through another link. */
static int link_stays_inside(const char* name, const char* target) {
    if (target[0] == '\0' || sys_name_problem(target) != NULL) return 0;
    int depth = -1; /* the link itself is not a folder */
    step_walk w = {name, NULL, 0};
    while (next_step(&w)) ++depth;
    int descending = 0;
    step_walk t = {target, NULL, 0};
    while (next_step(&t)) {
        if (!is_dotdot(&t)) {
            descending = 1;
        } else if (descending || --depth < 0) {
            return 0;
        }
    }
    return 1;
}

static const char* kind_of(mode_t type) {
    switch (type) {
        case AE_IFIFO:
            return "FIFO";
        case AE_IFCHR:
            return "character device";
        case AE_IFBLK:
            return "block device";
        case AE_IFSOCK:
            return "socket";
        default:
            return "unknown";
    }
}

/* What an accepted entry means on disk. */
typedef struct {
    char name[KRN_PATH_MAX];   /* its name as the archive gives it */
    char full[KRN_PATH_MAX];   /* where it belongs */
    char normal[KRN_PATH_MAX]; /* its name relative to the target, normalised */
    int held;                  /* it is the held-back entry */
    /* For a link: its target as the archive gives it, where that leads by
     * name, and where it leads on disk now. */
    char target[KRN_PATH_MAX];
    char leads[KRN_PATH_MAX];
    char resolved[KRN_PATH_MAX];
} entry_place;

static int check_link(krn_archive* a, struct archive_entry* entry, entry_place* place) {
    const char* name = place->name;
    if (!sys_creates_links()) {
        set_error(a, "Refused symbolic link (links are not created on this system): %s", name);
        return 0;
    }
    const char* target = sys_entry_link_target(entry, place->target, sizeof place->target);
    if (target == NULL || !link_stays_inside(name, target)) {
        set_error(a, "Refused symbolic link leaving the directory: %s -> %s", name,
                  target != NULL ? target : "(unreadable)");
        return 0;
    }
    if (target != place->target) snprintf(place->target, sizeof place->target, "%s", target);
    return 1;
}

/* Cuts the last step off the absolute path `path`; a root stays. */
static void drop_last_step(char* path) {
    size_t end = strlen(path);
    while (end > 0 && !sys_is_separator(path[end - 1])) --end;
    if (end > 1 && !(end == 3 && path[1] == ':')) --end; /* the separator, unless a root's */
    path[end] = '\0';
}

/* Where the link at `full` leads by its names: its folder, then the target's
 * steps (leading ".." steps stay below the top directory, link_stays_inside
 * made sure). 0 when that does not fit. */
static int link_leads_to(const char* full, const char* target, char* out) {
    snprintf(out, KRN_PATH_MAX, "%s", full);
    drop_last_step(out);
    step_walk w = {target, NULL, 0};
    while (next_step(&w)) {
        if (is_dotdot(&w)) {
            drop_last_step(out);
        } else if (!append_step(out, w.step, w.length)) {
            return 0;
        }
    }
    return 1;
}

/* Whether `path` is a protected path, lies below one, or (with `holder`)
 * holds one below it. */
static const char* protected_at(const krn_archive* a, char (*protected_paths)[KRN_PATH_MAX],
                                const char* path, int holder) {
    for (int i = 0; i < a->protected_count; ++i) {
        if (sys_is_within(path, protected_paths[i]) ||
            (holder && sys_is_within(protected_paths[i], path))) {
            return protected_paths[i];
        }
    }
    return NULL;
}

/* A link may not lead to the caller's own files nor to a folder that holds
 * them, by name or (through links on disk) in fact: the next download or
 * write through the link would reach them. */
static int check_link_destination(krn_archive* a, char (*protected_paths)[KRN_PATH_MAX],
                                  entry_place* place) {
    if (!link_leads_to(place->full, place->target, place->leads)) {
        set_error(a, "Entry name too long: %s", place->name);
        return 0;
    }
    const char* own = protected_at(a, protected_paths, place->leads, 1);
    if (own == NULL && sys_canonical(place->leads, place->resolved)) {
        own = protected_at(a, protected_paths, place->resolved, 1);
    }
    if (own != NULL) {
        set_error(a, "Refused symbolic link to the launcher's own %s: %s -> %s", own, place->name,
                  place->target);
        return 0;
    }
    return 1;
}

/* Whether `normal` is the held-back name followed by `suffix`. */
static int is_held_name(const krn_archive* a, const char* normal, const char* suffix) {
    char held[KRN_PATH_MAX];
    if (a->held == NULL || snprintf(held, sizeof held, "%s%s", a->held, suffix) >= (int)sizeof held)
        return 0;
    return sys_same_name(normal, strlen(normal), held);
}

/* Whether the existing file `alias` (another name's real path) is the
 * held-back file below `root` or lies below it: a short name such as
 * "VARNHO~1.EXE" would write it before the extraction ends. */
static int names_held_file(const krn_archive* a, const char* root, const char* alias) {
    char held[KRN_PATH_MAX];
    if (a->held == NULL || snprintf(held, sizeof held, "%s", root) >= (int)sizeof held) return 0;
    step_walk w = {a->held, NULL, 0};
    while (next_step(&w)) {
        if (!append_step(held, w.step, w.length)) return 0;
    }
    return sys_is_within(alias, held);
}

/* A staged extraction leaves what is installed as it is: no entry may take a
 * staged name, and nothing may need a file or link in its way removed (a
 * folder where a file is, an entry below a file). */
static int check_staged_place(krn_archive* a, const char* root, const entry_place* place,
                              mode_t type) {
    const size_t length = strlen(place->normal);
    const size_t suffix = strlen(a->stage_suffix);
    if (length >= suffix &&
        sys_same_name(place->normal + length - suffix, suffix, a->stage_suffix)) {
        set_error(a, "Refused entry with a reserved name: %s", place->name);
        return 0;
    }
    char path[KRN_PATH_MAX];
    snprintf(path, sizeof path, "%s", root);
    step_walk w = {place->normal, NULL, 0};
    while (next_step(&w)) {
        if (!append_step(path, w.step, w.length)) return 1; /* too long: refused later */
        const int last = *w.next == '\0';
        if (last && type != AE_IFDIR) break;
        if (sys_path_kind(path) == 2) {
            set_error(a, "Cannot stage %s: a file is installed at %s", place->name, path);
            return 0;
        }
    }
    return 1;
}

/* Checks one entry against every rule and works out where it goes below
 * `root`. Run on every entry before anything is written, and again while
 * writing. */
static int check_entry(krn_archive* a, struct archive_entry* entry, const char* root,
                       char (*protected_paths)[KRN_PATH_MAX], entry_place* place) {
    const char* name = sys_entry_name(entry, place->name, sizeof place->name);
    if (name == NULL) {
        set_error(a, "An entry name cannot be read as UTF-8");
        return 0;
    }
    if (name != place->name) snprintf(place->name, sizeof place->name, "%s", name);
    name = place->name;
    if (!check_name(a, name)) return 0;
    if (sys_entry_is_hard_link(entry)) {
        set_error(a, "Refused hard link entry: %s", name);
        return 0;
    }
    const mode_t type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
        set_error(a, "Refused entry of kind %s (only files, folders and links are created): %s",
                  kind_of(type), name);
        return 0;
    }
    if (type == AE_IFLNK && !check_link(a, entry, place)) return 0;
    char* normal = place->normal;
    if (!normalise(name, normal, sizeof place->normal) ||
        snprintf(place->full, sizeof place->full, "%s", root) >= (int)sizeof place->full) {
        set_error(a, "Entry name too long: %s", name);
        return 0;
    }
    step_walk w = {normal, NULL, 0};
    while (next_step(&w)) {
        if (!append_step(place->full, w.step, w.length)) {
            set_error(a, "Entry name too long: %s", name);
            return 0;
        }
    }
    /* Anything but a folder in place of a folder that holds the caller's
     * files would replace them as well. */
    char alias[KRN_PATH_MAX];
    const int aliased = sys_alias(place->full, alias);
    const int holder = type != AE_IFDIR;
    const char* own = protected_at(a, protected_paths, place->full, holder);
    if (own == NULL && aliased) own = protected_at(a, protected_paths, alias, holder);
    if (own != NULL) {
        set_error(a, "Refused entry that would replace the launcher's own %s: %s", own, name);
        return 0;
    }
    if (aliased && !is_held_name(a, normal, "") && names_held_file(a, root, alias)) {
        set_error(a, "Refused entry that names the file %s by another name: %s", a->held, name);
        return 0;
    }
    if (type == AE_IFLNK && !check_link_destination(a, protected_paths, place)) return 0;
    place->held = is_held_name(a, normal, "");
    if (place->held && type == AE_IFDIR) {
        set_error(a, "Refused folder entry in place of the file %s", name);
        return 0;
    }
    /* The held-back entry is a file: nothing may make its name a folder. */
    const size_t held_length = a->held != NULL ? strlen(a->held) : 0;
    if (held_length > 0 && strlen(normal) > held_length && sys_is_separator(normal[held_length]) &&
        sys_same_name(normal, held_length, a->held)) {
        set_error(a, "Refused entry below the file %s: %s", a->held, name);
        return 0;
    }
    /* The held-back entry's temporary name belongs to the engine. */
    if (is_held_name(a, normal, kHeldSuffix)) {
        set_error(a, "Refused entry with a reserved name: %s", name);
        return 0;
    }
    if (a->stage_suffix != NULL && !check_staged_place(a, root, place, type)) return 0;
    if (type == AE_IFREG && (!archive_entry_size_is_set(entry) || archive_entry_size(entry) < 0)) {
        set_error(a, "Refused file entry without a declared size: %s", name);
        return 0;
    }
    return 1;
}

/* The next entry of either reader, as archive_read_next_header gives it. */
static int next_header(krn_archive* a, struct archive_entry** entry) {
    if (a->sdk == NULL) return archive_read_next_header(a->reader, entry);
    if (a->sdk_next == sdk_entry_count(a->sdk)) return ARCHIVE_EOF;
    archive_entry_clear(a->sdk_entry);
    if (!sdk_entry(a->sdk, a->sdk_next++, a->sdk_entry)) return ARCHIVE_FATAL;
    *entry = a->sdk_entry;
    return ARCHIVE_OK;
}

static const char* reader_text(krn_archive* a) {
    return a->sdk != NULL ? "an entry name is no valid UTF-16" : text_of(a->reader);
}

/* The first pass: every entry is checked, and the data the archive declares
 * (less what files of the same names hold now, since they are replaced) must
 * fit in the free space. Nothing is written. */
static int plan_extraction(krn_archive* a, const char* directory, const char* root,
                           char (*protected_paths)[KRN_PATH_MAX], entry_place* place) {
    la_int64_t declared = 0;
    unsigned long long replaced = 0;
    if (a->sdk != NULL) {
        char why[sizeof a->error];
        if (!sdk_prepare(a->sdk, why, sizeof why)) {
            set_error(a, "%s", why);
            return 0;
        }
    }
    for (;;) {
        struct archive_entry* entry;
        const int r = next_header(a, &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) {
            set_error(a, "Cannot read the archive: %s", reader_text(a));
            return 0;
        }
        if (!check_entry(a, entry, root, protected_paths, place)) return 0;
        if (archive_entry_filetype(entry) != AE_IFREG) continue;
        const la_int64_t size = archive_entry_size(entry);
        if (size > INT64_MAX - declared) {
            set_error(a, "The archive declares more data than a file system holds");
            return 0;
        }
        declared += size;
        /* A staged extraction replaces nothing until the caller switches. */
        unsigned long long existing;
        if (a->stage_suffix == NULL && sys_regular_file_size(place->full, &existing))
            replaced += existing;
    }
    a->budget = declared;
    atomic_store(&a->total, (unsigned long long)declared);
    unsigned long long available = 0;
    if (!sys_free_bytes(root, &available)) {
        set_error(a, "Cannot tell the free space for %s: %s", directory, sys_error_text());
        return 0;
    }
    const unsigned long long needed =
        (unsigned long long)declared > replaced ? (unsigned long long)declared - replaced : 0;
    if (needed > available) {
        set_error(a,
                  "Not enough free space in %s: the archive unpacks to %lld bytes, %llu bytes "
                  "are free",
                  directory, (long long)declared, available);
        return 0;
    }
    return 1;
}

static int copy_data(krn_archive* a, struct archive* disk, struct archive_entry* entry,
                     const char* name, written_file* record) {
    const la_int64_t declared = archive_entry_size(entry);
    for (;;) {
        const void* block;
        size_t size;
        la_int64_t offset;
        const int r = archive_read_data_block(a->reader, &block, &size, &offset);
        if (r == ARCHIVE_EOF) return 1;
        if (r != ARCHIVE_OK) {
            set_error(a, "Cannot read %s: %s", name, text_of(a->reader));
            return 0;
        }
        /* Never more than the archive declared, for this entry or in all. */
        if (offset < 0 || (la_int64_t)size > declared - offset || (la_int64_t)size > a->budget) {
            set_error(a, "Cannot write %s: more data than the archive declared", name);
            return 0;
        }
        a->budget -= (la_int64_t)size;
        if (archive_write_data_block(disk, block, size, offset) != ARCHIVE_OK) {
            set_error(a, "Cannot write %s: %s", name, text_of(disk));
            return 0;
        }
        if (!written_add(record, block, size)) {
            set_error(a, "Cannot take the digest of %s", name);
            return 0;
        }
    }
}

/* Creates an entry without data through libarchive and lists it. */
static int create_without_data(krn_archive* a, struct archive* disk, struct archive_entry* entry,
                               const char* shown, const char* normal) {
    if (archive_write_header(disk, entry) != ARCHIVE_OK ||
        archive_write_finish_entry(disk) != ARCHIVE_OK) {
        set_error(a, "Cannot create %s: %s", shown, text_of(disk));
        return 0;
    }
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) return 1;
    written_file* record = written_begin(a->written, normal, type == AE_IFLNK);
    if (record == NULL || !written_end(record, 1)) {
        set_error(a, "Out of memory");
        return 0;
    }
    return 1;
}

/* Entries of the SDK's reader: a file's data is written later, by the
 * decoding threads, and a link after all data; the rest is created now. */
static int place_sdk_entry(krn_archive* a, struct archive* disk, struct archive_entry* entry,
                           const char* target, const entry_place* place, mode_t perm) {
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFREG && archive_entry_size(entry) > 0) {
        if (!sdk_set_target(a->sdk, a->sdk_next - 1, target, place->name, place->normal, perm)) {
            set_error(a, "Out of memory");
            return 0;
        }
        return 1;
    }
    if (type == AE_IFLNK) {
        struct archive_entry** grown = realloc(a->links, (a->link_count + 1) * sizeof *grown);
        if (grown != NULL) a->links = grown;
        char** names =
            grown != NULL ? realloc(a->link_names, (a->link_count + 1) * sizeof *names) : NULL;
        if (names != NULL) a->link_names = names;
        struct archive_entry* copy = names != NULL ? archive_entry_clone(entry) : NULL;
        char* name = copy != NULL ? strdup(place->normal) : NULL;
        if (name == NULL) {
            if (copy != NULL) archive_entry_free(copy);
            set_error(a, "Out of memory");
            return 0;
        }
        a->links[a->link_count] = copy;
        a->link_names[a->link_count++] = name;
        return 1;
    }
    return create_without_data(a, disk, entry, place->name, place->normal);
}

/* The SDK's data pass, then its links. */
static int finish_sdk(krn_archive* a, struct archive* disk) {
    char why[sizeof a->error];
    if (!sdk_extract(a->sdk, a->written, why, sizeof why)) {
        set_error(a, "%s", why);
        return 0;
    }
    for (unsigned i = 0; i < a->link_count; ++i) {
        if (!create_without_data(a, disk, a->links[i], a->link_names[i], a->link_names[i]))
            return 0;
    }
    return 1;
}

/* Writes one entry below `root`. On a data failure the partial file is
 * removed, so that a zero-padded file never passes for a whole one. */
static int extract_entry(krn_archive* a, struct archive* disk, struct archive_entry* entry,
                         const char* root, char (*protected_paths)[KRN_PATH_MAX],
                         entry_place* place) {
    if (!check_entry(a, entry, root, protected_paths, place)) return 0;
    const char* shown = place->name;
    const char* target = place->full;
    const mode_t type = archive_entry_filetype(entry);
    if (a->stage_suffix != NULL && type != AE_IFDIR) {
        if (snprintf(a->staged, sizeof a->staged, "%s%s", place->full, a->stage_suffix) >=
            (int)sizeof a->staged) {
            set_error(a, "Entry name too long: %s", shown);
            return 0;
        }
        target = a->staged;
    } else if (place->held) {
        if (snprintf(a->held_temp, sizeof a->held_temp, "%s%s", place->full, kHeldSuffix) >=
            (int)sizeof a->held_temp) {
            a->held_temp[0] = '\0';
            set_error(a, "Entry name too long: %s", shown);
            return 0;
        }
        snprintf(a->held_final, sizeof a->held_final, "%s", place->full);
        target = a->held_temp;
    }
    if (!sys_make_parents(root, target, 0777 & ~a->mask)) {
        set_error(a, "Cannot create the folders of %s: %s", shown, sys_error_text());
        return 0;
    }
    if (!sys_set_entry_path(entry, target)) {
        set_error(a, "Entry name cannot be written: %s", shown);
        return 0;
    }
    /* The user's umask, nothing writable by group or others, no set-id or
     * sticky bit from downloaded input; folders stay usable by their owner so
     * that a later package can replace what they hold. */
    mode_t perm = archive_entry_perm(entry) & 0777 & ~a->mask;
    if (type == AE_IFDIR) perm |= 0700;
    archive_entry_set_perm(entry, perm);
    if (a->sdk != NULL) return place_sdk_entry(a, disk, entry, target, place, perm);
    if (archive_write_header(disk, entry) != ARCHIVE_OK) {
        set_error(a, "Cannot create %s: %s", shown, text_of(disk));
        return 0;
    }
    written_file* record = NULL;
    if (type != AE_IFDIR) {
        record = written_begin(a->written, place->normal, type == AE_IFLNK);
        if (record == NULL) {
            set_error(a, "Out of memory");
            archive_write_finish_entry(disk);
            sys_remove_file(target);
            return 0;
        }
    }
    if (type == AE_IFREG && !copy_data(a, disk, entry, shown, record)) {
        written_end(record, 0);
        archive_write_finish_entry(disk);
        sys_remove_file(target);
        return 0;
    }
    if (archive_write_finish_entry(disk) != ARCHIVE_OK) {
        set_error(a, "Cannot finish %s: %s", shown, text_of(disk));
        if (record != NULL) written_end(record, 0);
        return 0;
    }
    if (record != NULL && !written_end(record, 1)) {
        set_error(a, "Out of memory");
        return 0;
    }
    return 1;
}

static int extract_all(krn_archive* a, struct archive* disk, const char* root,
                       char (*protected_paths)[KRN_PATH_MAX], entry_place* place) {
    for (;;) {
        struct archive_entry* entry;
        const int r = next_header(a, &entry);
        if (r == ARCHIVE_EOF) return a->sdk == NULL || finish_sdk(a, disk);
        if (r != ARCHIVE_OK) {
            set_error(a, "Cannot read the archive: %s", reader_text(a));
            return 0;
        }
        if (!extract_entry(a, disk, entry, root, protected_paths, place)) return 0;
    }
}

/* The target directory: created, nothing in it writable by group or others
 * (ignored when it belongs to someone else), and its real path. */
static int prepare_root(krn_archive* a, const char* directory, char* root) {
    if (!make_directories(a, directory)) return 0;
    if (!sys_canonical(directory, root)) {
        set_error(a, "Cannot resolve directory %s: %s", directory, sys_error_text());
        return 0;
    }
    sys_restrict_directory(root);
    return 1;
}

/* The buffers of one extraction, kept off the stack. */
typedef struct {
    char protected_paths[KRN_MAX_PROTECTED][KRN_PATH_MAX];
    char root[KRN_PATH_MAX];
    char directory[KRN_PATH_MAX];
    entry_place place;
} extraction;

static int extract_into(krn_archive* a, extraction* x) {
    const char* directory = x->directory;
    if (directory[0] == '\0') {
        set_error(a, "No directory to extract into");
        return 0;
    }
    if (!sys_canonical(directory, x->root)) {
        set_error(a, "Cannot resolve directory %s", directory);
        return 0;
    }
    if (!plan_extraction(a, directory, x->root, x->protected_paths, &x->place)) return 0;
    /* The checked archive is read again from its start for the data. */
    if (a->sdk != NULL) {
        a->sdk_next = 0;
    } else {
        archive_read_free(a->reader);
        a->reader = NULL;
        if (!open_reader(a)) return 0;
    }
    if (!prepare_root(a, directory, x->root)) return 0;
    struct archive* disk = archive_write_disk_new();
    if (disk == NULL) {
        set_error(a, "Out of memory");
        return 0;
    }
    archive_write_disk_set_options(disk, kDiskFlags);
    int ok = extract_all(a, disk, x->root, x->protected_paths, &x->place);
    /* Closing applies the deferred folder times and permissions. */
    if (archive_write_close(disk) != ARCHIVE_OK && ok) {
        set_error(a, "Cannot finish the extraction: %s", text_of(disk));
        ok = 0;
    }
    archive_write_free(disk);
    if (a->held_temp[0] != '\0' && a->stage_suffix == NULL) {
        if (ok && !sys_rename(a->held_temp, a->held_final)) {
            set_error(a, "Cannot put %s in place: %s", a->held_final, sys_error_text());
            ok = 0;
        }
        if (!ok) sys_remove_file(a->held_temp);
    }
    return ok;
}

/* Protected paths are resolved once, from the current directory. */
static int prepare_extraction(krn_archive* a, const char* directory, extraction* x) {
    for (int i = 0; i < a->protected_count; ++i) {
        if (!sys_canonical(a->protected_paths[i], x->protected_paths[i])) {
            set_error(a, "Cannot resolve the protected path %s", a->protected_paths[i]);
            return 0;
        }
    }
    if (!sys_from_caller(directory, x->directory, sizeof x->directory)) {
        set_error(a, "Cannot use the path %s", directory);
        return 0;
    }
    return 1;
}

int krn_archive_extract(krn_archive* a, const char* directory) {
    if (a == NULL || directory == NULL) return KRN_FAILED;
    a->error[0] = '\0';
    if ((a->reader == NULL && a->sdk == NULL) || a->extracted) {
        set_error(a, a->reader == NULL && a->sdk == NULL ? "No archive is open"
                                                         : "The archive was already extracted");
        return KRN_FAILED;
    }
    a->extracted = 1;
    a->mask = sys_user_mask() | 022;
    a->held_temp[0] = '\0';
    extraction* x = malloc(sizeof *x);
    if (x == NULL) {
        set_error(a, "Out of memory");
        return KRN_FAILED;
    }
    int ok = prepare_extraction(a, directory, x);
    sys_names_scope* scope = NULL;
    ok = ok && enter_names(a, &scope);
    ok = ok && extract_into(a, x);
    leave_names(scope);
    free(x);
    return ok ? KRN_OK : KRN_FAILED;
}
