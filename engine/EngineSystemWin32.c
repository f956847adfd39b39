/* The archive engine's system calls on Windows. Paths inside the engine and
 * at its interface are UTF-8, with '\' between steps inside; every call to
 * the system takes the wide form, so no name is limited to the ANSI code
 * page. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "EngineSteps.h"
#include "EngineSystem.h"

int sys_is_separator(char c) { return c == '/' || c == '\\'; }
char sys_separator(void) { return '\\'; }

/* --- names as the system reads them --------------------------------------- */

/* The system drops a step's trailing dots and spaces: "qor.exe. " is
 * "qor.exe", the name the engine compares and writes. */
size_t sys_step_length(const char* step, size_t length) {
    while (length > 0 && (step[length - 1] == '.' || step[length - 1] == ' ')) --length;
    return length;
}

/* Whether the step names a device in every folder: CON, PRN, AUX, NUL,
 * CONIN$, CONOUT$, COM0 to COM9 and LPT0 to LPT9 (also with a superscript
 * 1, 2 or 3), in any case, whatever follows the first dot ("nul.txt") and
 * with spaces before it ("CON .txt"). */
static int is_device_step(const char* step, size_t length) {
    size_t base = 0;
    while (base < length && step[base] != '.') ++base;
    while (base > 0 && step[base - 1] == ' ') --base;
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (size_t i = 0; i < sizeof kDevices / sizeof kDevices[0]; ++i) {
        if (base == strlen(kDevices[i]) && _strnicmp(step, kDevices[i], base) == 0) return 1;
    }
    if (base < 4 || (_strnicmp(step, "COM", 3) != 0 && _strnicmp(step, "LPT", 3) != 0)) return 0;
    if (base == 4) return step[3] >= '0' && step[3] <= '9';
    /* U+00B9, U+00B2 and U+00B3 in UTF-8. */
    const unsigned char* digit = (const unsigned char*)step + 3;
    return base == 5 && digit[0] == 0xC2 &&
           (digit[1] == 0xB9 || digit[1] == 0xB2 || digit[1] == 0xB3);
}

/* "C:x", "C:\x" and "\x" leave the target directory; any other ':' names an
 * alternate data stream of a file that may not even belong to the archive.
 * A device name opens the device, not a file; a step of dots and spaces
 * alone is, to the system, the folder itself or ("..  ") the one above. */
const char* sys_name_problem(const char* name) {
    if (sys_is_separator(name[0]) || (name[0] != '\0' && name[1] == ':')) {
        return "an absolute name";
    }
    if (strchr(name, ':') != NULL) return "':' in its name";
    step_walk w = {name, NULL, 0};
    while (next_step(&w)) {
        if (is_dotdot(&w)) continue; /* refused as such by the caller */
        if (sys_step_length(w.step, w.length) == 0) return "a step of only dots and spaces";
        if (is_device_step(w.step, w.length)) return "a reserved device name in its name";
    }
    return NULL;
}

/* A link needs a privilege the user may lack, and a game package never
 * needs one on this system. */
int sys_creates_links(void) { return 0; }

/* --- text ------------------------------------------------------------------ */

/* `length` bytes of `text` (-1: up to its zero) in code page `cp` as new wide
 * text, or NULL. `strict` refuses invalid sequences. */
static wchar_t* widen(const char* text, int length, UINT cp, int strict) {
    const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
    const int n = MultiByteToWideChar(cp, flags, text, length, NULL, 0);
    if (n == 0 && length != 0) return NULL;
    wchar_t* wide = malloc(((size_t)n + 1) * sizeof *wide);
    if (wide == NULL) return NULL;
    if (n > 0 && MultiByteToWideChar(cp, flags, text, length, wide, n) != n) {
        free(wide);
        return NULL;
    }
    wide[n] = L'\0';
    return wide;
}

static int narrow(const wchar_t* wide, UINT cp, char* out, size_t size) {
    const DWORD flags = cp == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0;
    const int n = WideCharToMultiByte(cp, flags, wide, -1, out, (int)size, NULL, NULL);
    if (n <= 0) {
        if (size > 0) out[0] = '\0';
        return 0;
    }
    return 1;
}

/* The caller's narrow text is UTF-8 as well, whatever the thread's code
 * page: it is only checked. */
int sys_from_caller(const char* text, char* out, size_t size) {
    wchar_t* wide = widen(text, -1, CP_UTF8, 1);
    const int ok = wide != NULL && narrow(wide, CP_UTF8, out, size);
    free(wide);
    return ok;
}

void sys_to_caller(const char* text, char* out, size_t size) { snprintf(out, size, "%s", text); }

/* The wide form of an engine path for the system; an absolute path that is
 * already in its final form gets the "\\?\" prefix, so it may exceed
 * MAX_PATH. */
static wchar_t* system_path(const char* path) {
    wchar_t* wide = widen(path, -1, CP_UTF8, 1);
    if (wide == NULL || wcschr(wide, L'/') != NULL) return wide;
    const int drive = wide[0] != L'\0' && wide[1] == L':' && wide[2] == L'\\';
    const int unc = wide[0] == L'\\' && wide[1] == L'\\' && wide[2] != L'?';
    if (!drive && !unc) return wide;
    const wchar_t* prefix = drive ? L"\\\\?\\" : L"\\\\?\\UNC";
    const wchar_t* rest = drive ? wide : wide + 1;
    const size_t n = wcslen(prefix) + wcslen(rest) + 1;
    wchar_t* long_form = malloc(n * sizeof *long_form);
    if (long_form != NULL) swprintf(long_form, n, L"%ls%ls", prefix, rest);
    free(wide);
    return long_form;
}

/* Without regard to letter case, as the file system compares names. */
static int same_wide(const wchar_t* a, int a_length, const wchar_t* b, int b_length) {
    return CompareStringOrdinal(a, a_length, b, b_length, TRUE) == CSTR_EQUAL;
}

int sys_same_name(const char* a, size_t a_length, const char* b) {
    wchar_t* wa = widen(a, (int)a_length, CP_UTF8, 0);
    wchar_t* wb = widen(b, -1, CP_UTF8, 0);
    const int same = wa != NULL && wb != NULL && same_wide(wa, -1, wb, -1);
    free(wa);
    free(wb);
    return same;
}

int sys_is_within(const char* path, const char* top) {
    wchar_t* wp = widen(path, -1, CP_UTF8, 0);
    wchar_t* wt = widen(top, -1, CP_UTF8, 0);
    int within = 0;
    if (wp != NULL && wt != NULL) {
        const size_t n = wcslen(wt);
        within = wcslen(wp) >= n && same_wide(wp, (int)n, wt, (int)n) &&
                 (wp[n] == L'\0' || wp[n] == L'\\' || (n > 0 && wt[n - 1] == L'\\'));
    }
    free(wp);
    free(wt);
    return within;
}

const char* sys_error_text(void) {
    static _Thread_local char text[512];
    const DWORD code = GetLastError();
    wchar_t* message = NULL;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        NULL, code, 0, (wchar_t*)&message, 0, NULL);
    char utf8[400] = "";
    if (message != NULL) {
        size_t n = wcslen(message);
        while (n > 0 && (message[n - 1] == L'\n' || message[n - 1] == L'\r' ||
                         message[n - 1] == L' ' || message[n - 1] == L'.')) {
            message[--n] = L'\0';
        }
        narrow(message, CP_UTF8, utf8, sizeof utf8);
        LocalFree(message);
    }
    snprintf(text, sizeof text, "%s%serror %lu", utf8, utf8[0] != '\0' ? ", " : "",
             (unsigned long)code);
    return text;
}

/* --- libarchive -------------------------------------------------------------- */

/* Names are read and written in their wide form: no locale is involved. */
sys_names_scope* sys_enter_names(const char** why) {
    *why = NULL;
    return NULL;
}

void sys_leave_names(sys_names_scope* scope) { (void)scope; }

static const char* utf8_of(const wchar_t* wide, char* buf, size_t size) {
    return wide != NULL && narrow(wide, CP_UTF8, buf, size) ? buf : NULL;
}

const char* sys_entry_name(struct archive_entry* entry, char* buf, size_t size) {
    return utf8_of(archive_entry_pathname_w(entry), buf, size);
}

const char* sys_entry_link_target(struct archive_entry* entry, char* buf, size_t size) {
    return utf8_of(archive_entry_symlink_w(entry), buf, size);
}

int sys_entry_is_hard_link(struct archive_entry* entry) {
    return archive_entry_hardlink_w(entry) != NULL || archive_entry_hardlink(entry) != NULL;
}

int sys_set_entry_path(struct archive_entry* entry, const char* path) {
    wchar_t* wide = widen(path, -1, CP_UTF8, 1);
    if (wide == NULL) return 0;
    archive_entry_copy_pathname_w(entry, wide);
    free(wide);
    return 1;
}

int sys_open_archive(struct archive* reader, const char* path, size_t block) {
    wchar_t* wide = system_path(path);
    if (wide == NULL) {
        archive_set_error(reader, EINVAL, "the name is not valid text");
        return 0;
    }
    const int ok = archive_read_open_filename_w(reader, wide, block) == ARCHIVE_OK;
    free(wide);
    return ok;
}

/* --- paths ------------------------------------------------------------------- */

/* The final path of the existing file or folder `path` (links and short
 * names resolved), without the "\\?\" prefix the system answers with. */
static wchar_t* final_path(const wchar_t* path) {
    HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (h == INVALID_HANDLE_VALUE) return NULL;
    const DWORD n = GetFinalPathNameByHandleW(h, NULL, 0, VOLUME_NAME_DOS);
    wchar_t* out = n > 0 ? malloc((n + 1) * sizeof *out) : NULL;
    if (out != NULL && GetFinalPathNameByHandleW(h, out, n + 1, VOLUME_NAME_DOS) == 0) {
        free(out);
        out = NULL;
    }
    CloseHandle(h);
    if (out == NULL) return NULL;
    if (wcsncmp(out, L"\\\\?\\UNC\\", 8) == 0) {
        memmove(out + 1, out + 7, (wcslen(out + 7) + 1) * sizeof *out);
        out[0] = L'\\';
    } else if (wcsncmp(out, L"\\\\?\\", 4) == 0) {
        memmove(out, out + 4, (wcslen(out + 4) + 1) * sizeof *out);
    }
    return out;
}

/* `path` made absolute by the system's rules (current directory, '/', "."
 * and ".." steps); NULL when impossible. */
static wchar_t* full_path(const char* path) {
    wchar_t* wide = widen(path, -1, CP_UTF8, 1);
    if (wide == NULL) return NULL;
    const DWORD n = GetFullPathNameW(wide, 0, NULL, NULL);
    wchar_t* full = n > 0 ? malloc((n + 1) * sizeof *full) : NULL;
    if (full != NULL && GetFullPathNameW(wide, n + 1, full, NULL) == 0) {
        free(full);
        full = NULL;
    }
    free(wide);
    return full;
}

/* The longest existing prefix is resolved by the system, the missing steps
 * (no links, since they do not exist) are appended. */
int sys_canonical(const char* path, char* out) {
    wchar_t* full = full_path(path);
    if (full == NULL) return 0;
    size_t end = wcslen(full);
    wchar_t* resolved = NULL;
    for (;;) {
        const wchar_t saved = full[end];
        full[end] = L'\0';
        char utf8[KRN_PATH_MAX];
        wchar_t* prefix = narrow(full, CP_UTF8, utf8, sizeof utf8) ? system_path(utf8) : NULL;
        resolved = prefix != NULL ? final_path(prefix) : NULL;
        free(prefix);
        full[end] = saved;
        if (resolved != NULL) break;
        while (end > 0 && full[end - 1] == L'\\') --end;
        while (end > 0 && full[end - 1] != L'\\') --end;
        if (end == 0) break;
    }
    int ok = resolved != NULL && narrow(resolved, CP_UTF8, out, KRN_PATH_MAX);
    char tail[KRN_PATH_MAX];
    ok = ok && narrow(full + end, CP_UTF8, tail, sizeof tail);
    step_walk w = {tail, NULL, 0};
    while (ok && next_step(&w)) {
        ok = !is_dotdot(&w) && append_step(out, w.step, w.length);
    }
    free(resolved);
    free(full);
    return ok;
}

/* The existing steps' final names: long names for short ones, and where a
 * step is a link or junction, what it leads to. */
int sys_alias(const char* path, char* out) {
    return sys_canonical(path, out) && strcmp(out, path) != 0;
}

mode_t sys_user_mask(void) { return 022; }

int sys_free_bytes(const char* path, unsigned long long* bytes) {
    char buf[KRN_PATH_MAX];
    snprintf(buf, sizeof buf, "%s", path);
    for (;;) {
        wchar_t* wide = system_path(buf);
        ULARGE_INTEGER available;
        const BOOL ok = wide != NULL && GetDiskFreeSpaceExW(wide, &available, NULL, NULL);
        free(wide);
        if (ok) {
            *bytes = available.QuadPart;
            return 1;
        }
        char* last = strrchr(buf, '\\');
        if (last == NULL || last == buf) return 0;
        *last = '\0';
    }
}

static DWORD attributes_of(const char* path) {
    wchar_t* wide = system_path(path);
    const DWORD attributes = wide != NULL ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
    free(wide);
    return attributes;
}

int sys_regular_file_size(const char* path, unsigned long long* size) {
    wchar_t* wide = system_path(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    const BOOL ok = wide != NULL && GetFileAttributesExW(wide, GetFileExInfoStandard, &data);
    free(wide);
    if (!ok || (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return 0;
    *size = ((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    return 1;
}

static int is_real_directory(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

static int create_directory(const char* path) {
    wchar_t* wide = system_path(path);
    const BOOL ok = wide != NULL && CreateDirectoryW(wide, NULL);
    free(wide);
    return ok;
}

int sys_path_kind(const char* path) {
    wchar_t* wide = system_path(path);
    const DWORD attributes = wide != NULL ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
    free(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    return is_real_directory(attributes) ? 1 : 2;
}

/* Every prefix is tried; only the whole path has to exist afterwards. */
int sys_make_directories(const char* path, mode_t mode) {
    (void)mode;
    wchar_t* full = full_path(path);
    char buf[KRN_PATH_MAX];
    const int ok = full != NULL && narrow(full, CP_UTF8, buf, sizeof buf);
    free(full);
    if (!ok) return 0;
    DWORD failure = ERROR_SUCCESS;
    for (char* p = buf + 1;; ++p) {
        const char c = *p;
        if (c != '\\' && c != '\0') continue;
        *p = '\0';
        if (!create_directory(buf) && GetLastError() != ERROR_ALREADY_EXISTS) {
            failure = GetLastError();
        }
        *p = c;
        if (c == '\0') break;
    }
    if (is_real_directory(attributes_of(buf))) return 1;
    SetLastError(failure != ERROR_SUCCESS ? failure : ERROR_DIRECTORY);
    return 0;
}

/* Removes the file or link `path` itself, read-only or not. */
static int remove_entry(const char* path, DWORD attributes) {
    wchar_t* wide = system_path(path);
    if (wide == NULL) return 0;
    SetFileAttributesW(wide, FILE_ATTRIBUTE_NORMAL);
    const BOOL ok =
        (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(wide) : DeleteFileW(wide);
    free(wide);
    return ok;
}

int sys_make_parents(const char* root, const char* full, mode_t mode) {
    (void)mode;
    char path[KRN_PATH_MAX];
    snprintf(path, sizeof path, "%s", root);
    step_walk w = {full + strlen(root), NULL, 0};
    while (next_step(&w)) {
        if (*w.next == '\0') break; /* the entry itself */
        if (!append_step(path, w.step, w.length)) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        if (create_directory(path)) continue;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return 0;
        const DWORD attributes = attributes_of(path);
        if (is_real_directory(attributes)) continue;
        /* A file, a junction or a linked folder in the way: the link itself
         * goes, never what it points to. */
        if (attributes == INVALID_FILE_ATTRIBUTES || !remove_entry(path, attributes) ||
            !create_directory(path)) {
            return 0;
        }
    }
    return 1;
}

/* Access lists are the install step's concern on this system. */
void sys_restrict_directory(const char* root) { (void)root; }

int sys_remove_file(const char* path) {
    const DWORD attributes = attributes_of(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           remove_entry(path, attributes);
}

int sys_rename(const char* from, const char* to) {
    wchar_t* wide_from = system_path(from);
    wchar_t* wide_to = system_path(to);
    int ok = wide_from != NULL && wide_to != NULL;
    if (ok) {
        SetFileAttributesW(wide_to, FILE_ATTRIBUTE_NORMAL); /* an older read-only copy */
        ok = MoveFileExW(wide_from, wide_to, MOVEFILE_REPLACE_EXISTING) != 0;
    }
    free(wide_from);
    free(wide_to);
    return ok;
}

struct sys_file {
    HANDLE handle;
    wchar_t* path; /* for the attributes set when it is finished */
};

static sys_file* open_file(const char* path, DWORD access, DWORD share, DWORD disposition) {
    sys_file* f = calloc(1, sizeof *f);
    if (f == NULL) return NULL;
    f->path = system_path(path);
    f->handle = f->path != NULL
                    ? CreateFileW(f->path, access, share, NULL, disposition,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL)
                    : INVALID_HANDLE_VALUE;
    if (f->handle == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        free(f->path);
        free(f);
        SetLastError(failure);
        return NULL;
    }
    return f;
}

/* Reads and writes at an offset go through an OVERLAPPED that names it, in
 * pieces a DWORD can count. */
static OVERLAPPED overlapped_at(unsigned long long offset) {
    OVERLAPPED at = {0};
    at.Offset = (DWORD)offset;
    at.OffsetHigh = (DWORD)(offset >> 32);
    return at;
}

static DWORD next_piece(size_t left) { return left > 0x40000000 ? 0x40000000 : (DWORD)left; }

sys_file* sys_open_read(const char* path) {
    return open_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
}

int sys_read_at(sys_file* f, void* buf, size_t size, unsigned long long offset, size_t* got) {
    size_t done = 0;
    while (done < size) {
        OVERLAPPED at = overlapped_at(offset + done);
        DWORD n = 0;
        if (!ReadFile(f->handle, (char*)buf + done, next_piece(size - done), &n, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return 0;
        }
        if (n == 0) break;
        done += n;
    }
    *got = done;
    return 1;
}

int sys_file_size(sys_file* f, unsigned long long* size) {
    LARGE_INTEGER n;
    if (!GetFileSizeEx(f->handle, &n)) return 0;
    *size = (unsigned long long)n.QuadPart;
    return 1;
}

sys_file* sys_create_file(const char* path) {
    const DWORD attributes = attributes_of(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) remove_entry(path, attributes);
    return open_file(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
}

int sys_write_at(sys_file* f, const void* data, size_t size, unsigned long long offset) {
    size_t done = 0;
    while (done < size) {
        OVERLAPPED at = overlapped_at(offset + done);
        DWORD n = 0;
        if (!WriteFile(f->handle, (const char*)data + done, next_piece(size - done), &n, &at) ||
            n == 0)
            return 0;
        done += n;
    }
    return 1;
}

/* A file without write bits is made read-only, as libarchive does here. */
int sys_finish_file(sys_file* f, mode_t perm, unsigned long long filetime) {
    int ok = 1;
    if (filetime != 0) {
        FILETIME t;
        t.dwLowDateTime = (DWORD)filetime;
        t.dwHighDateTime = (DWORD)(filetime >> 32);
        ok = SetFileTime(f->handle, NULL, &t, &t) != 0;
    }
    const DWORD failure = GetLastError();
    if (!CloseHandle(f->handle)) ok = 0;
    if (ok && (perm & 0222) == 0) ok = SetFileAttributesW(f->path, FILE_ATTRIBUTE_READONLY) != 0;
    if (ok) SetLastError(failure);
    free(f->path);
    free(f);
    return ok;
}

void sys_close_file(sys_file* f) {
    if (f == NULL) return;
    CloseHandle(f->handle);
    free(f->path);
    free(f);
}

int sys_cpu_count(void) {
    DWORD_PTR process = 0, system = 0;
    int n = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        for (; process != 0; process &= process - 1) ++n;
    }
    if (n > 0) return n;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? (int)info.dwNumberOfProcessors : 1;
}
