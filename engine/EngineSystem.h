/* What the archive engine asks of the operating system: one implementation
 * per system (EngineSystemPosix.c, EngineSystemWin32.c). Inside the engine a
 * path is a byte string: the file-system bytes on POSIX, UTF-8 on Windows
 * (converted at the C interface from and to the ANSI code page). */
#ifndef KRN_ENGINE_SYSTEM_H
#define KRN_ENGINE_SYSTEM_H

#include <archive.h>
#include <archive_entry.h>
#include <stddef.h>
#include <sys/types.h>

/* Room for any path the engine builds, terminator included. */
#define KRN_PATH_MAX 4096

/* Whether `c` separates the steps of a name ('/' everywhere, '\' too on
 * Windows), and the separator the engine joins steps with. */
int sys_is_separator(char c);
char sys_separator(void);

/* Why an entry name cannot be placed below a directory on this system before
 * its steps are compared with anything (an absolute name, a drive, a stream,
 * a device name in any step), or NULL. The text completes "Refused entry
 * with ...". */
const char* sys_name_problem(const char* name);
/* The length of one step of a name (`length` bytes at `step`) as the system
 * names the file: on Windows without the trailing dots and spaces it drops
 * ("qor.exe. " is "qor.exe"), the whole step elsewhere. Every comparison
 * with the caller's names and every path the engine writes uses that form. */
size_t sys_step_length(const char* step, size_t length);
/* Whether symbolic links are created here at all. */
int sys_creates_links(void);
/* Whether two names (of one step or whole relative names) mean the same
 * file: byte for byte on POSIX, regardless of letter case on Windows. */
int sys_same_name(const char* a, size_t a_length, const char* b);
/* Another spelling of the absolute path `path` by which the system reaches
 * an existing file (a Windows short name such as "KRNLAU~1.EXE" for a step);
 * 0 when there is none. */
int sys_alias(const char* path, char* out);
/* Whether the absolute path `path` is `top` or lies below it. */
int sys_is_within(const char* path, const char* top);

/* The text of the last failed system call of this thread. */
const char* sys_error_text(void);

/* The caller's path (the C interface's narrow text) as an engine path, and an
 * engine text back as the caller's narrow text; 0 when it does not fit or
 * cannot be converted. */
int sys_from_caller(const char* text, char* out, size_t size);
void sys_to_caller(const char* text, char* out, size_t size);

/* Per-call preparation of the thread for libarchive's names (a UTF-8 locale
 * on POSIX); 0 with the reason in `why` when impossible. */
typedef struct sys_names_scope sys_names_scope;
sys_names_scope* sys_enter_names(const char** why);
void sys_leave_names(sys_names_scope* scope);

/* The entry's name and link target as engine paths, NULL when unreadable;
 * `buf` may hold the converted text. */
const char* sys_entry_name(struct archive_entry* entry, char* buf, size_t size);
const char* sys_entry_link_target(struct archive_entry* entry, char* buf, size_t size);
int sys_entry_is_hard_link(struct archive_entry* entry);
/* Makes libarchive write the entry at the absolute engine path `path`. */
int sys_set_entry_path(struct archive_entry* entry, const char* path);
int sys_open_archive(struct archive* reader, const char* path, size_t block);

/* `path` made absolute and free of links, for paths whose tail need not
 * exist; 0 when impossible (a ".." in the missing tail included). */
int sys_canonical(const char* path, char* out);
/* Permission bits never given to what is extracted: the user's umask. */
mode_t sys_user_mask(void);
/* Bytes free for this user where `path` or its nearest existing parent is. */
int sys_free_bytes(const char* path, unsigned long long* bytes);
/* The size of `path` when it is itself a regular file (links not followed). */
int sys_regular_file_size(const char* path, unsigned long long* size);
/* What is at `path` itself (a link is not followed): 0 nothing, 1 a real
 * directory, 2 anything else. */
int sys_path_kind(const char* path);
/* Creates the directory `path` and its missing parents with `mode`. */
int sys_make_directories(const char* path, mode_t mode);
/* Creates the missing folders between `root` (existing) and the last step of
 * `full`, with `mode`; a link or file in the way is removed, never
 * followed. */
int sys_make_parents(const char* root, const char* full, mode_t mode);
/* Takes group and other write rights off the directory `root`. */
void sys_restrict_directory(const char* root);
int sys_remove_file(const char* path);
/* Renames `from` to `to`, replacing a file at `to`. */
int sys_rename(const char* from, const char* to);

/* Files read and written at offsets, from any thread (one handle may be used
 * by several threads at once). */
typedef struct sys_file sys_file;
sys_file* sys_open_read(const char* path);
/* Reads up to `size` bytes at `offset`; `*got` is less only at the end. */
int sys_read_at(sys_file* f, void* buf, size_t size, unsigned long long offset, size_t* got);
int sys_file_size(sys_file* f, unsigned long long* size);
/* A new, empty file at `path` for writing, readable and writable by its
 * owner only until it is finished: what is there (a file or a link, or an
 * empty folder) is removed first, never followed. */
sys_file* sys_create_file(const char* path);
int sys_write_at(sys_file* f, const void* data, size_t size, unsigned long long offset);
/* Gives the file `perm` and the modification time `filetime` (100 ns steps
 * since 1601, 0 for none) and closes it; 0 when any of it failed (the file is
 * closed all the same). */
int sys_finish_file(sys_file* f, mode_t perm, unsigned long long filetime);
void sys_close_file(sys_file* f);
/* The processors this process may run on. */
int sys_cpu_count(void);

#endif
