/* The archive engine: extracts 7z archives with libarchive, refusing anything
 * that would land outside the target directory. */
#define _GNU_SOURCE
#include "ArchiveEngine.h"

#include <archive.h>
#include <archive_entry.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#define KRN_MAX_PROTECTED 16

struct krn_archive {
    struct archive* reader;
    char* path;
    char* held; /* normalised name of the held-back entry, or NULL */
    char* protected_paths[KRN_MAX_PROTECTED];
    int protected_count;
    int extracted;
    /* Extraction state. */
    mode_t mask;              /* permission bits never set: the umask and 022 */
    la_int64_t budget;        /* data bytes the archive declared and not yet written */
    char held_temp[PATH_MAX]; /* where the held-back entry is written, "" if not yet */
    char held_final[PATH_MAX];
    char error[1024];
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
static const char kHeldSuffix[] = ".incomplete";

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
    free(a->path);
    free(a->held);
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
        archive_read_open_filename(a->reader, a->path, kReadBlock) != ARCHIVE_OK) {
        set_error(a, "Cannot open archive %s: %s", a->path, text_of(a->reader));
        archive_read_free(a->reader);
        a->reader = NULL;
        return 0;
    }
    return 1;
}

int krn_archive_open(krn_archive* a, const char* path) {
    if (a == NULL || path == NULL) return KRN_FAILED;
    a->error[0] = '\0';
    if (a->reader != NULL) {
        set_error(a, "An archive is already open");
        return KRN_FAILED;
    }
    free(a->path);
    a->path = strdup(path);
    if (a->path == NULL) {
        set_error(a, "Out of memory");
        return KRN_FAILED;
    }
    locale_scope scope;
    if (!enter_utf8(&scope, a)) return KRN_FAILED;
    const int ok = open_reader(a);
    leave_utf8(&scope);
    return ok ? KRN_OK : KRN_FAILED;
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

/* Appends "/step" to the absolute path `path` (of capacity PATH_MAX). */
static int append_step(char* path, const char* step, size_t length) {
    size_t used = strlen(path);
    if (used == 1 && path[0] == '/') used = 0;
    if (used + 1 + length >= PATH_MAX) return 0;
    path[used] = '/';
    memcpy(path + used + 1, step, length);
    path[used + 1 + length] = '\0';
    return 1;
}

/* `path` made absolute and free of links, for paths whose tail does not exist
 * yet: the longest existing prefix goes through realpath and the missing
 * steps (which are no links, since they do not exist) are appended. */
static int canonical(const char* path, char* out) {
    char buf[PATH_MAX];
    if (path[0] == '/') {
        if (snprintf(buf, sizeof buf, "%s", path) >= (int)sizeof buf) return 0;
    } else {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == NULL) return 0;
        if (snprintf(buf, sizeof buf, "%s/%s", cwd, path) >= (int)sizeof buf) return 0;
    }
    size_t end = strlen(buf);
    for (;;) {
        const char saved = buf[end];
        buf[end] = '\0';
        const char* resolved = realpath(buf, out);
        buf[end] = saved;
        if (resolved != NULL) break;
        if (end <= 1) return 0;
        while (end > 1 && buf[end - 1] == '/') --end;
        while (end > 1 && buf[end - 1] != '/') --end;
    }
    step_walk w = {buf + end, NULL, 0};
    while (next_step(&w)) {
        if (is_dotdot(&w) || !append_step(out, w.step, w.length)) return 0;
    }
    return 1;
}

/* A relative name without empty and "." steps; 0 when it has no step, a ".."
 * step or does not fit. */
static int normalise(const char* name, char* out, size_t size) {
    size_t used = 0;
    step_walk w = {name, NULL, 0};
    while (next_step(&w)) {
        if (is_dotdot(&w) || used + w.length + 2 > size) return 0;
        if (used > 0) out[used++] = '/';
        memcpy(out + used, w.step, w.length);
        used += w.length;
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
    char* copy = strdup(path);
    if (copy == NULL) return KRN_FAILED;
    a->protected_paths[a->protected_count++] = copy;
    return KRN_OK;
}

int krn_archive_hold_back(krn_archive* a, const char* name) {
    if (a == NULL || name == NULL) return KRN_FAILED;
    char normal[PATH_MAX];
    if (name[0] == '/' || !normalise(name, normal, sizeof normal)) {
        set_error(a, "Cannot hold back %s: not a relative name", name);
        return KRN_FAILED;
    }
    free(a->held);
    a->held = strdup(normal);
    return a->held != NULL ? KRN_OK : KRN_FAILED;
}

/* The user's umask, read without changing it: setting it to read it back would
 * race with the launcher's other threads creating files. */
static mode_t user_umask(void) {
    mode_t mask = 022;
    FILE* status = fopen("/proc/self/status", "re");
    if (status == NULL) return mask;
    char line[256];
    while (fgets(line, sizeof line, status) != NULL) {
        unsigned value;
        if (sscanf(line, "Umask: %o", &value) == 1) {
            mask = (mode_t)(value & 0777);
            break;
        }
    }
    fclose(status);
    return mask;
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
        if (mkdir(buf, 0777 & ~a->mask) != 0 && errno != EEXIST) {
            set_error(a, "Cannot create directory %s: %s", buf, strerror(errno));
            return 0;
        }
        *p = c;
        if (c == '\0') return 1;
    }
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

static int is_within(const char* path, const char* top) {
    const size_t n = strlen(top);
    if (n == 1 && top[0] == '/') return 1;
    return strncmp(path, top, n) == 0 && (path[n] == '\0' || path[n] == '/');
}

/* What an accepted entry means on disk. */
typedef struct {
    char full[PATH_MAX]; /* where it belongs */
    int held;            /* it is the held-back entry */
} entry_place;

/* Checks one entry against every rule and works out where it goes below
 * `root`. Run on every entry before anything is written, and again while
 * writing. */
static int check_entry(krn_archive* a, struct archive_entry* entry, const char* root,
                       const char* const* protected_paths, entry_place* place) {
    const char* name = archive_entry_pathname(entry);
    if (name == NULL) {
        set_error(a, "An entry name cannot be read as UTF-8");
        return 0;
    }
    if (!check_name(a, name)) return 0;
    if (archive_entry_hardlink(entry) != NULL) {
        set_error(a, "Refused hard link entry: %s", name);
        return 0;
    }
    const mode_t type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
        set_error(a, "Refused entry of kind %s (only files, folders and links are created): %s",
                  kind_of(type), name);
        return 0;
    }
    if (type == AE_IFLNK) {
        const char* target = archive_entry_symlink(entry);
        if (target == NULL || !link_stays_inside(name, target)) {
            set_error(a, "Refused symbolic link leaving the directory: %s -> %s", name,
                      target != NULL ? target : "(unreadable)");
            return 0;
        }
    }
    char normal[PATH_MAX];
    if (!normalise(name, normal, sizeof normal) ||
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
    for (int i = 0; i < a->protected_count; ++i) {
        if (is_within(place->full, protected_paths[i])) {
            set_error(a, "Refused entry that would replace the launcher's own %s: %s",
                      protected_paths[i], name);
            return 0;
        }
    }
    place->held = a->held != NULL && strcmp(normal, a->held) == 0;
    if (place->held && type == AE_IFDIR) {
        set_error(a, "Refused folder entry in place of the file %s", name);
        return 0;
    }
    if (a->held != NULL) {
        /* The held-back entry's temporary name belongs to the engine. */
        const size_t n = strlen(a->held);
        if (strncmp(normal, a->held, n) == 0 && strcmp(normal + n, kHeldSuffix) == 0) {
            set_error(a, "Refused entry with a reserved name: %s", name);
            return 0;
        }
    }
    if (type == AE_IFREG && (!archive_entry_size_is_set(entry) || archive_entry_size(entry) < 0)) {
        set_error(a, "Refused file entry without a declared size: %s", name);
        return 0;
    }
    return 1;
}

/* Bytes free for this user on the file system that holds `path` or its
 * nearest existing parent. */
static int free_bytes(const char* path, unsigned long long* bytes) {
    char buf[PATH_MAX];
    snprintf(buf, sizeof buf, "%s", path);
    for (;;) {
        struct statvfs fs;
        if (statvfs(buf, &fs) == 0) {
            *bytes = (unsigned long long)fs.f_bavail * fs.f_frsize;
            return 1;
        }
        char* slash = strrchr(buf, '/');
        if (slash == NULL || slash == buf) return 0;
        *slash = '\0';
    }
}

/* The first pass: every entry is checked, and the data the archive declares
 * (less what files of the same names hold now, since they are replaced) must
 * fit in the free space. Nothing is written. */
static int plan_extraction(krn_archive* a, const char* directory, const char* root,
                           const char* const* protected_paths) {
    la_int64_t declared = 0;
    unsigned long long replaced = 0;
    for (;;) {
        struct archive_entry* entry;
        const int r = archive_read_next_header(a->reader, &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) {
            set_error(a, "Cannot read the archive: %s", text_of(a->reader));
            return 0;
        }
        entry_place place;
        if (!check_entry(a, entry, root, protected_paths, &place)) return 0;
        if (archive_entry_filetype(entry) != AE_IFREG) continue;
        const la_int64_t size = archive_entry_size(entry);
        if (size > INT64_MAX - declared) {
            set_error(a, "The archive declares more data than a file system holds");
            return 0;
        }
        declared += size;
        struct stat st;
        if (lstat(place.full, &st) == 0 && S_ISREG(st.st_mode)) {
            replaced += (unsigned long long)st.st_size;
        }
    }
    a->budget = declared;
    unsigned long long available = 0;
    if (!free_bytes(root, &available)) {
        set_error(a, "Cannot tell the free space for %s: %s", directory, strerror(errno));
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

/* Creates the folders of `full` below `root` that are missing, with the
 * permissions of this extraction (left to libarchive they would get only the
 * umask). A link or file in the way is removed, never followed, as the
 * extraction itself does. */
static int make_parents(krn_archive* a, const char* root, const char* full, const char* shown) {
    int dir = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        set_error(a, "Cannot open %s: %s", root, strerror(errno));
        return 0;
    }
    const char* rest = full + strlen(root);
    step_walk w = {rest, NULL, 0};
    int ok = 1;
    while (ok && next_step(&w)) {
        if (*w.next == '\0' || w.length > NAME_MAX) break; /* the entry itself, or libarchive's */
        char step[NAME_MAX + 1];
        memcpy(step, w.step, w.length);
        step[w.length] = '\0';
        const mode_t mode = 0777 & ~a->mask;
        int next = -1;
        if (mkdirat(dir, step, mode) == 0 || errno == EEXIST) {
            next = openat(dir, step, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0 && (errno == ELOOP || errno == ENOTDIR) && unlinkat(dir, step, 0) == 0 &&
                mkdirat(dir, step, mode) == 0) {
                next = openat(dir, step, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
        }
        if (next < 0) {
            set_error(a, "Cannot create the folders of %s: %s", shown, strerror(errno));
            ok = 0;
        }
        close(dir);
        dir = next;
    }
    if (dir >= 0) close(dir);
    return ok;
}

static int copy_data(krn_archive* a, struct archive* disk, struct archive_entry* entry,
                     const char* name) {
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
    }
}

/* Writes one entry below `root`. On a data failure the partial file is
 * removed, so that a zero-padded file never passes for a whole one. */
static int extract_entry(krn_archive* a, struct archive* disk, struct archive_entry* entry,
                         const char* root, const char* const* protected_paths) {
    entry_place place;
    if (!check_entry(a, entry, root, protected_paths, &place)) return 0;
    char shown[PATH_MAX];
    snprintf(shown, sizeof shown, "%s", archive_entry_pathname(entry));
    const char* target = place.full;
    if (place.held) {
        if (snprintf(a->held_temp, sizeof a->held_temp, "%s%s", place.full, kHeldSuffix) >=
            (int)sizeof a->held_temp) {
            a->held_temp[0] = '\0';
            set_error(a, "Entry name too long: %s", shown);
            return 0;
        }
        snprintf(a->held_final, sizeof a->held_final, "%s", place.full);
        target = a->held_temp;
    }
    if (!make_parents(a, root, target, shown)) return 0;
    archive_entry_copy_pathname(entry, target);
    /* The user's umask, nothing writable by group or others, no set-id or
     * sticky bit from downloaded input; folders stay usable by their owner so
     * that a later package can replace what they hold. */
    const mode_t type = archive_entry_filetype(entry);
    mode_t perm = archive_entry_perm(entry) & 0777 & ~a->mask;
    if (type == AE_IFDIR) perm |= 0700;
    archive_entry_set_perm(entry, perm);
    if (archive_write_header(disk, entry) != ARCHIVE_OK) {
        set_error(a, "Cannot create %s: %s", shown, text_of(disk));
        return 0;
    }
    if (type == AE_IFREG && !copy_data(a, disk, entry, shown)) {
        archive_write_finish_entry(disk);
        unlink(target);
        return 0;
    }
    if (archive_write_finish_entry(disk) != ARCHIVE_OK) {
        set_error(a, "Cannot finish %s: %s", shown, text_of(disk));
        return 0;
    }
    return 1;
}

static int extract_all(krn_archive* a, struct archive* disk, const char* root,
                       const char* const* protected_paths) {
    for (;;) {
        struct archive_entry* entry;
        const int r = archive_read_next_header(a->reader, &entry);
        if (r == ARCHIVE_EOF) return 1;
        if (r != ARCHIVE_OK) {
            set_error(a, "Cannot read the archive: %s", text_of(a->reader));
            return 0;
        }
        if (!extract_entry(a, disk, entry, root, protected_paths)) return 0;
    }
}

/* The target directory: created, nothing in it writable by group or others
 * (ignored when it belongs to someone else), and its real path. */
static int prepare_root(krn_archive* a, const char* directory, char* root) {
    if (!make_directories(a, directory)) return 0;
    if (realpath(directory, root) == NULL) {
        set_error(a, "Cannot resolve directory %s: %s", directory, strerror(errno));
        return 0;
    }
    struct stat st;
    if (stat(root, &st) == 0 && (st.st_mode & 022) != 0) chmod(root, st.st_mode & 07755);
    return 1;
}

static int extract_into(krn_archive* a, const char* directory, char (*protected_paths)[PATH_MAX]) {
    const char* checks[KRN_MAX_PROTECTED];
    for (int i = 0; i < a->protected_count; ++i) checks[i] = protected_paths[i];
    if (directory[0] == '\0') {
        set_error(a, "No directory to extract into");
        return 0;
    }
    char root[PATH_MAX];
    if (!canonical(directory, root)) {
        set_error(a, "Cannot resolve directory %s", directory);
        return 0;
    }
    if (!plan_extraction(a, directory, root, checks)) return 0;
    /* The checked archive is read again from its start for the data. */
    archive_read_free(a->reader);
    a->reader = NULL;
    if (!open_reader(a) || !prepare_root(a, directory, root)) return 0;
    struct archive* disk = archive_write_disk_new();
    if (disk == NULL) {
        set_error(a, "Out of memory");
        return 0;
    }
    archive_write_disk_set_options(disk, kDiskFlags);
    int ok = extract_all(a, disk, root, checks);
    /* Closing applies the deferred folder times and permissions. */
    if (archive_write_close(disk) != ARCHIVE_OK && ok) {
        set_error(a, "Cannot finish the extraction: %s", text_of(disk));
        ok = 0;
    }
    archive_write_free(disk);
    if (a->held_temp[0] != '\0') {
        if (ok && rename(a->held_temp, a->held_final) != 0) {
            set_error(a, "Cannot put %s in place: %s", a->held_final, strerror(errno));
            ok = 0;
        }
        if (!ok) unlink(a->held_temp);
    }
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
    a->mask = user_umask() | 022;
    a->held_temp[0] = '\0';
    /* Protected paths are resolved once, from the current directory. */
    char protected_paths[KRN_MAX_PROTECTED][PATH_MAX];
    for (int i = 0; i < a->protected_count; ++i) {
        if (!canonical(a->protected_paths[i], protected_paths[i])) {
            set_error(a, "Cannot resolve the protected path %s", a->protected_paths[i]);
            return KRN_FAILED;
        }
    }
    locale_scope scope;
    if (!enter_utf8(&scope, a)) return KRN_FAILED;
    const int ok = extract_into(a, directory, protected_paths);
    leave_utf8(&scope);
    return ok ? KRN_OK : KRN_FAILED;
}
