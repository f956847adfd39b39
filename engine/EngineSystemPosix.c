/* The archive engine's system calls on Linux and other POSIX systems. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include "EngineSteps.h"
#include "EngineSystem.h"

int sys_is_separator(char c) { return c == '/'; }
char sys_separator(void) { return '/'; }

/* Only a leading '/' matters here; drive letters, streams and device names have no special meaning
   in a POSIX name. */
const char* sys_name_problem(const char* name) {
    return name[0] == '/' ? "an absolute name" : NULL;
}

size_t sys_step_length(const char* step, size_t length) {
    (void)step;
    return length;
}

int sys_creates_links(void) { return 1; }

/* `a` need not be terminated at `a_length`. `b` must end exactly where `a` does: "abc" against
   "abcd" matches three bytes, then finds 'd' instead of the terminator and differs. */
int sys_same_name(const char* a, size_t a_length, const char* b) {
    return strncmp(a, b, a_length) == 0 && b[a_length] == '\0';
}

int sys_alias(const char* path, char* out) {
    (void)path;
    (void)out;
    return 0;
}

/* The byte after the prefix must end a step: "/srv/app2" starts with "/srv/app", but `path[8]` is
   '2', so it is not within. The root needs its own case because the byte after its '/' already
   belongs to the first step. */
int sys_is_within(const char* path, const char* top) {
    const size_t n = strlen(top);
    if (n == 1 && top[0] == '/') return 1;
    return strncmp(path, top, n) == 0 && (path[n] == '\0' || path[n] == '/');
}

/* Reads `errno` as it stands at the call, which is why cleanup code below saves and restores it
   around `close`. */
const char* sys_error_text(void) { return strerror(errno); }

int sys_from_caller(const char* text, char* out, size_t size) {
    /* `snprintf` returns the length the whole text needs, so a result of `size` or more means it
       was cut. */
    return snprintf(out, size, "%s", text) < (int)size;
}

void sys_to_caller(const char* text, char* out, size_t size) { snprintf(out, size, "%s", text); }

/* libarchive turns the UTF-16 names of 7z into the thread's multibyte code
 * set; in the "C" locale every non-ASCII name would be lost. The locale is
 * changed for the calling thread only. */
struct sys_names_scope {
    locale_t utf8;
    /* Borrowed from the thread and put back on leaving; only `utf8` is owned and freed. */
    locale_t previous;
};

sys_names_scope* sys_enter_names(const char** why) {
    static const char* const kNames[] = {"C.UTF-8", "C.utf8", "en_US.UTF-8"};
    locale_t utf8 = (locale_t)0;
    /* Stops at the first name the system knows. Only character handling is taken from it. */
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0] && utf8 == (locale_t)0; ++i) {
        utf8 = newlocale(LC_CTYPE_MASK, kNames[i], (locale_t)0);
    }
    sys_names_scope* scope = utf8 != (locale_t)0 ? malloc(sizeof *scope) : NULL;
    if (scope == NULL) {
        if (utf8 != (locale_t)0) freelocale(utf8);
        *why = "No UTF-8 locale is available for file names";
        return NULL;
    }
    scope->utf8 = utf8;
    scope->previous = uselocale(utf8);
    return scope;
}

/* Must run on the thread that entered the scope, since `uselocale` acts on the calling thread. The
   old locale goes back first: a locale still in use must not be freed. */
void sys_leave_names(sys_names_scope* scope) {
    uselocale(scope->previous);
    freelocale(scope->utf8);
    free(scope);
}

/* The text belongs to the entry, so `buf` stays unused and the result lasts no longer than the
   entry's name does. */
const char* sys_entry_name(struct archive_entry* entry, char* buf, size_t size) {
    (void)buf;
    (void)size;
    return archive_entry_pathname(entry);
}

const char* sys_entry_link_target(struct archive_entry* entry, char* buf, size_t size) {
    (void)buf;
    (void)size;
    return archive_entry_symlink(entry);
}

int sys_entry_is_hard_link(struct archive_entry* entry) {
    return archive_entry_hardlink(entry) != NULL;
}

int sys_set_entry_path(struct archive_entry* entry, const char* path) {
    archive_entry_copy_pathname(entry, path);
    return 1;
}

int sys_open_archive(struct archive* reader, const char* path, size_t block) {
    return archive_read_open_filename(reader, path, block) == ARCHIVE_OK;
}

/* The longest existing prefix goes through realpath and the missing steps
 * (which are no links, since they do not exist) are appended. */
int sys_canonical(const char* path, char* out) {
    char buf[KRN_PATH_MAX];
    if (path[0] == '/') {
        if (snprintf(buf, sizeof buf, "%s", path) >= (int)sizeof buf) return 0;
    } else {
        char cwd[KRN_PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == NULL) return 0;
        if (snprintf(buf, sizeof buf, "%s/%s", cwd, path) >= (int)sizeof buf) return 0;
    }
    char resolved_buf[PATH_MAX > KRN_PATH_MAX ? PATH_MAX : KRN_PATH_MAX];
    size_t end = strlen(buf);
    /* Shortens the tried prefix by one step per round while `buf` itself stays whole. For
       "/srv/new/x" with only "/srv" present, "/srv/new/x" and "/srv/new/" fail, "/srv/" resolves
       to "/srv", and "new" and "x" are appended to give "/srv/new/x". */
    for (;;) {
        const char saved = buf[end];
        buf[end] = '\0';
        const char* resolved = realpath(buf, resolved_buf);
        buf[end] = saved;
        if (resolved != NULL) break;
        if (end <= 1) return 0;
        while (end > 1 && buf[end - 1] == '/') --end;
        while (end > 1 && buf[end - 1] != '/') --end;
    }
    if (snprintf(out, KRN_PATH_MAX, "%s", resolved_buf) >= KRN_PATH_MAX) return 0;
    step_walk w = {buf + end, NULL, 0};
    while (next_step(&w)) {
        /* A ".." below a folder that does not exist cannot be resolved against the disk, so it is
           refused rather than worked out from the text. */
        if (is_dotdot(&w) || !append_step(out, w.step, w.length)) return 0;
    }
    return 1;
}

/* Read without changing it: setting the umask to read it back would race
 * with the launcher's other threads creating files. */
mode_t sys_user_mask(void) {
    /* Used when /proc cannot be read or its status has no "Umask:" line: no write rights for group
       and others. */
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

/* Cuts the last step off until `statvfs` accepts the path, so a target not yet created is measured
   on the file system of its parent. `f_bavail` leaves out blocks reserved for privileged users. */
int sys_free_bytes(const char* path, unsigned long long* bytes) {
    char buf[KRN_PATH_MAX];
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

int sys_regular_file_size(const char* path, unsigned long long* size) {
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    *size = (unsigned long long)st.st_size;
    return 1;
}

/* `lstat` looks at the link itself, so a link to a directory gives 2, not 1. */
int sys_path_kind(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0) return 0;
    return S_ISDIR(st.st_mode) ? 1 : 2;
}

int sys_make_directories(const char* path, mode_t mode) {
    char buf[KRN_PATH_MAX];
    if (snprintf(buf, sizeof buf, "%s", path) >= (int)sizeof buf) {
        errno = ENAMETOOLONG;
        return 0;
    }
    /* Starts after the first byte, so the leading '/' is not cut into an empty path. Each '/' is
       briefly replaced by a terminator: "/a/b" makes "/a", then "/a/b". */
    for (char* p = buf + 1;; ++p) {
        const char c = *p;
        if (c != '/' && c != '\0') continue;
        *p = '\0';
        /* Steps that are already there report EEXIST and are passed over. */
        if (mkdir(buf, mode) != 0 && errno != EEXIST) return 0;
        *p = c;
        if (c == '\0') return 1;
    }
}

/* Step by step below an open folder, so that no link is ever followed. */
int sys_make_parents(const char* root, const char* full, mode_t mode) {
    int dir = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    /* `full` must begin with `root`, as the walk starts right after that many bytes. */
    step_walk w = {full + strlen(root), NULL, 0};
    int ok = 1;
    while (ok && next_step(&w)) {
        if (*w.next == '\0' || w.length > NAME_MAX) break; /* the entry itself, or libarchive's */
        char step[NAME_MAX + 1];
        memcpy(step, w.step, w.length);
        step[w.length] = '\0';
        int next = -1;
        /* An existing step is not trusted to be a folder; the open that follows decides that. */
        if (mkdirat(dir, step, mode) == 0 || errno == EEXIST) {
            next = openat(dir, step, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            /* O_NOFOLLOW and O_DIRECTORY make a link or file fail with one of these two errors.
               `unlinkat` without flags removes no directory, and the fresh folder is opened with
               the same flags in case the step was swapped meanwhile. */
            if (next < 0 && (errno == ELOOP || errno == ENOTDIR) && unlinkat(dir, step, 0) == 0 &&
                mkdirat(dir, step, mode) == 0) {
                next = openat(dir, step, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
        }
        /* Closing the parent could overwrite the reason why the step failed. */
        const int saved = errno;
        close(dir);
        errno = saved;
        if (next < 0) ok = 0;
        /* May be -1 after a failure, which ends the loop and is why the last `close` is guarded. */
        dir = next;
    }
    if (dir >= 0) close(dir);
    return ok;
}

/* Ignored when the directory belongs to someone else. */
void sys_restrict_directory(const char* root) {
    struct stat st;
    /* Clears 022 and keeps the other permission and special bits: 0775 becomes 0755, 02777 becomes
       02755. */
    if (stat(root, &st) == 0 && (st.st_mode & 022) != 0) chmod(root, st.st_mode & 07755);
}

int sys_remove_file(const char* path) { return unlink(path) == 0; }

int sys_rename(const char* from, const char* to) { return rename(from, to) == 0; }

struct sys_file {
    int fd;
};

/* Takes over `fd`: it is closed here when no handle can be made. A negative `fd` passes through as
   NULL with the `errno` of the failed `open` intact. */
static sys_file* file_of(int fd) {
    if (fd < 0) return NULL;
    sys_file* f = malloc(sizeof *f);
    if (f == NULL) {
        close(fd);
        errno = ENOMEM;
        return NULL;
    }
    f->fd = fd;
    return f;
}

sys_file* sys_open_read(const char* path) { return file_of(open(path, O_RDONLY | O_CLOEXEC)); }

int sys_read_at(sys_file* f, void* buf, size_t size, unsigned long long offset, size_t* got) {
    size_t done = 0;
    while (done < size) {
        /* `pread` leaves the descriptor's own position alone, which lets several threads share one
           handle. It may return less than asked, hence the loop. */
        const ssize_t n = pread(f->fd, (char*)buf + done, size - done, (off_t)(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 0;
        if (n == 0) break;
        done += (size_t)n;
    }
    *got = done;
    return 1;
}

int sys_file_size(sys_file* f, unsigned long long* size) {
    struct stat st;
    if (fstat(f->fd, &st) != 0) return 0;
    *size = (unsigned long long)st.st_size;
    return 1;
}

sys_file* sys_create_file(const char* path) {
    /* `unlink` refuses a directory with EISDIR on Linux and EPERM elsewhere; `rmdir` then removes
       it only if it is empty. Whatever is still there makes O_EXCL fail the `open`. */
    if (unlink(path) != 0 && (errno == EISDIR || errno == EPERM)) rmdir(path);
    return file_of(open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

int sys_write_at(sys_file* f, const void* data, size_t size, unsigned long long offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n =
            pwrite(f->fd, (const char*)data + done, size - done, (off_t)(offset + done));
        if (n < 0 && errno == EINTR) continue;
        /* A write of zero bytes counts as failure, since repeating it might never end. */
        if (n <= 0) return 0;
        done += (size_t)n;
    }
    return 1;
}

int sys_finish_file(sys_file* f, mode_t perm, unsigned long long filetime) {
    /* `fchmod` does not apply the umask, so `perm` must already have it taken off. */
    int ok = fchmod(f->fd, perm) == 0;
    /* 100 ns steps since 1601, seconds since 1970. */
    static const unsigned long long kUnixEpoch = 116444736000000000ULL;
    /* Times before 1970, 0 included, are not set. A `filetime` of 116444736010000005 leaves
       10000005 steps: 1 second and 5 * 100 = 500 ns. */
    if (ok && filetime >= kUnixEpoch) {
        const unsigned long long since = filetime - kUnixEpoch;
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = (time_t)(since / 10000000ULL);
        times[0].tv_nsec = times[1].tv_nsec = (long)(since % 10000000ULL) * 100;
        ok = futimens(f->fd, times) == 0;
    }
    const int saved = errno;
    /* A failed `close` can be the first sign of lost data, so it fails the call and its `errno` is
       kept. After an earlier failure that first reason is restored instead. The handle is gone
       either way and must not reach `sys_close_file`. */
    if (close(f->fd) != 0 && ok)
        ok = 0;
    else
        errno = saved;
    free(f);
    return ok;
}

void sys_close_file(sys_file* f) {
    if (f == NULL) return;
    close(f->fd);
    free(f);
}

int sys_cpu_count(void) {
    cpu_set_t set;
    /* The affinity mask respects limits set on the process, such as by `taskset`. If it cannot be
       read, the count of online processors stands in, and the result is at least 1. */
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int)n : 1;
}
