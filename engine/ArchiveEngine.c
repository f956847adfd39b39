/* The archive engine: extracts 7z archives with libarchive, refusing anything
 * that would land outside the target directory. */
#define _GNU_SOURCE
#include "ArchiveEngine.h"

#include <archive.h>
#include <archive_entry.h>
#include <errno.h>
#include <limits.h>
#include <locale.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

struct krn_archive {
    struct archive* reader;
    int extracted;
    char error[1024];
};

/* Every entry is written below the real path of the target directory, so no
 * chdir is needed (the launcher has other threads) and the prefix holds no
 * symbolic link that SECURE_SYMLINKS would refuse. SECURE_NOABSOLUTEPATHS
 * cannot be used with such prefixed names; absolute names are refused before
 * prefixing instead. SAFE_WRITES and NO_OVERWRITE_NEWER are left out on
 * purpose: a new package must replace every older file. */
static const int kDiskFlags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                              ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                              ARCHIVE_EXTRACT_UNLINK;
static const size_t kReadBlock = 1 << 16;

static void set_error(krn_archive* a, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
static void set_error(krn_archive* a, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(a->error, sizeof a->error, format, args);
    va_end(args);
}

static const char* text_of(struct archive* ar) {
    const char* text = archive_error_string(ar);
    if (text != NULL) return text;
    /* libarchive gives no text when a 7z archive simply ends too early. */
    return archive_errno(ar) != 0 ? strerror(archive_errno(ar)) : "damaged or incomplete archive";
}

/* libarchive turns the UTF-16 names of 7z into the thread's multibyte code
 * set; in the "C" locale every non-ASCII name would be lost. The locale is
 * changed for the calling thread only. */
typedef struct {
    locale_t utf8;
    locale_t previous;
} locale_scope;

static int enter_utf8(locale_scope* scope, krn_archive* a) {
    static const char* const kNames[] = {"C.UTF-8", "C.utf8", "en_US.UTF-8"};
    scope->utf8 = (locale_t)0;
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0] && scope->utf8 == (locale_t)0; ++i) {
        scope->utf8 = newlocale(LC_CTYPE_MASK, kNames[i], (locale_t)0);
    }
    if (scope->utf8 == (locale_t)0) {
        set_error(a, "No UTF-8 locale is available for file names");
        return 0;
    }
    scope->previous = uselocale(scope->utf8);
    return 1;
}

static void leave_utf8(locale_scope* scope) {
    uselocale(scope->previous);
    freelocale(scope->utf8);
}

int krn_engine_version(void) { return KRN_ENGINE_VERSION; }

krn_archive* krn_archive_new(void) { return calloc(1, sizeof(krn_archive)); }

void krn_archive_free(krn_archive* a) {
    if (a == NULL) return;
    if (a->reader != NULL) archive_read_free(a->reader);
    free(a);
}

const char* krn_archive_error(const krn_archive* a) { return a != NULL ? a->error : ""; }

int krn_archive_open(krn_archive* a, const char* path) {
    if (a == NULL || path == NULL) return KRN_FAILED;
    a->error[0] = '\0';
    if (a->reader != NULL) {
        set_error(a, "An archive is already open");
        return KRN_FAILED;
    }
    locale_scope scope;
    if (!enter_utf8(&scope, a)) return KRN_FAILED;
    int result = KRN_FAILED;
    a->reader = archive_read_new();
    if (a->reader == NULL) {
        set_error(a, "Out of memory");
    } else if (archive_read_support_format_7zip(a->reader) != ARCHIVE_OK ||
               archive_read_open_filename(a->reader, path, kReadBlock) != ARCHIVE_OK) {
        set_error(a, "Cannot open archive %s: %s", path, text_of(a->reader));
        archive_read_free(a->reader);
        a->reader = NULL;
    } else {
        result = KRN_OK;
    }
    leave_utf8(&scope);
    return result;
}

/* Creates `path` and its missing parents. */
static int make_directories(krn_archive* a, const char* path) {
    char buf[PATH_MAX];
    if (path[0] == '\0') {
        set_error(a, "No directory to extract into");
        return 0;
    }
    if (snprintf(buf, sizeof buf, "%s", path) >= (int)sizeof buf) {
        set_error(a, "Directory name too long: %s", path);
        return 0;
    }
    for (char* p = buf + 1;; ++p) {
        const char c = *p;
        if (c != '/' && c != '\0') continue;
        *p = '\0';
        if (mkdir(buf, 0777) != 0 && errno != EEXIST) {
            set_error(a, "Cannot create directory %s: %s", buf, strerror(errno));
            return 0;
        }
        *p = c;
        if (c == '\0') return 1;
    }
}

/* Steps of a relative name, ignoring empty and "." steps. */
typedef struct {
    const char* next;
    const char* step;
    size_t length;
} step_walk;

static int next_step(step_walk* w) {
    for (;;) {
        while (*w->next == '/') ++w->next;
        if (*w->next == '\0') return 0;
        w->step = w->next;
        while (*w->next != '/' && *w->next != '\0') ++w->next;
        w->length = (size_t)(w->next - w->step);
        if (!(w->length == 1 && w->step[0] == '.')) return 1;
    }
}

static int is_dotdot(const step_walk* w) {
    return w->length == 2 && w->step[0] == '.' && w->step[1] == '.';
}

static int check_name(krn_archive* a, const char* name) {
    if (name[0] == '/') {
        set_error(a, "Refused entry with an absolute name: %s", name);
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
    if (target[0] == '\0' || target[0] == '/') return 0;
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

static int check_entry(krn_archive* a, struct archive_entry* entry, const char* name) {
    if (!check_name(a, name)) return 0;
    if (archive_entry_hardlink(entry) != NULL) {
        set_error(a, "Refused hard link entry: %s", name);
        return 0;
    }
    if (archive_entry_filetype(entry) == AE_IFLNK) {
        const char* target = archive_entry_symlink(entry);
        if (target == NULL || !link_stays_inside(name, target)) {
            set_error(a, "Refused symbolic link leaving the directory: %s -> %s", name,
                      target != NULL ? target : "(unreadable)");
            return 0;
        }
    }
    return 1;
}

static int copy_data(krn_archive* a, struct archive* disk, const char* name) {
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
        if (archive_write_data_block(disk, block, size, offset) != ARCHIVE_OK) {
            set_error(a, "Cannot write %s: %s", name, text_of(disk));
            return 0;
        }
    }
}

/* Writes one entry below `root`. On a data failure the partial file is
 * removed, so that a zero-padded file never passes for a whole one. */
static int extract_entry(krn_archive* a, struct archive* disk, struct archive_entry* entry,
                         const char* root) {
    const char* name = archive_entry_pathname(entry);
    if (name == NULL) {
        set_error(a, "An entry name cannot be read as UTF-8");
        return 0;
    }
    if (!check_entry(a, entry, name)) return 0;
    char full[PATH_MAX];
    if (snprintf(full, sizeof full, "%s/%s", root, name) >= (int)sizeof full) {
        set_error(a, "Entry name too long: %s", name);
        return 0;
    }
    char shown[PATH_MAX];
    snprintf(shown, sizeof shown, "%s", name);
    archive_entry_copy_pathname(entry, full);
    /* Set-id and sticky bits from downloaded input are never restored. */
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    if (archive_write_header(disk, entry) != ARCHIVE_OK) {
        set_error(a, "Cannot create %s: %s", shown, text_of(disk));
        return 0;
    }
    const int regular = archive_entry_filetype(entry) == AE_IFREG;
    if (regular && !copy_data(a, disk, shown)) {
        archive_write_finish_entry(disk);
        unlink(full);
        return 0;
    }
    if (archive_write_finish_entry(disk) != ARCHIVE_OK) {
        set_error(a, "Cannot finish %s: %s", shown, text_of(disk));
        return 0;
    }
    return 1;
}

static int extract_all(krn_archive* a, struct archive* disk, const char* root) {
    for (;;) {
        struct archive_entry* entry;
        const int r = archive_read_next_header(a->reader, &entry);
        if (r == ARCHIVE_EOF) return 1;
        if (r != ARCHIVE_OK) {
            set_error(a, "Cannot read the archive: %s", text_of(a->reader));
            return 0;
        }
        if (!extract_entry(a, disk, entry, root)) return 0;
    }
}

static int extract_into(krn_archive* a, const char* directory) {
    if (!make_directories(a, directory)) return 0;
    char root[PATH_MAX];
    if (realpath(directory, root) == NULL) {
        set_error(a, "Cannot resolve directory %s: %s", directory, strerror(errno));
        return 0;
    }
    struct archive* disk = archive_write_disk_new();
    if (disk == NULL) {
        set_error(a, "Out of memory");
        return 0;
    }
    archive_write_disk_set_options(disk, kDiskFlags);
    int ok = extract_all(a, disk, root);
    /* Closing applies the deferred folder times and permissions. */
    if (archive_write_close(disk) != ARCHIVE_OK && ok) {
        set_error(a, "Cannot finish the extraction: %s", text_of(disk));
        ok = 0;
    }
    archive_write_free(disk);
    return ok;
}

int krn_archive_extract(krn_archive* a, const char* directory) {
    if (a == NULL || directory == NULL) return KRN_FAILED;
    a->error[0] = '\0';
    if (a->reader == NULL || a->extracted) {
        set_error(a,
                  a->reader == NULL ? "No archive is open" : "The archive was already extracted");
        return KRN_FAILED;
    }
    a->extracted = 1;
    locale_scope scope;
    if (!enter_utf8(&scope, a)) return KRN_FAILED;
    const int ok = extract_into(a, directory);
    leave_utf8(&scope);
    return ok ? KRN_OK : KRN_FAILED;
}
