/* The 7z reader on the LZMA SDK (SevenZipReader.h). The SDK reads the
 * header; the data is decoded here in work items: each independent block of
 * an LZMA2 stream (a chunk that resets the dictionary starts one), or a whole
 * folder for the other coders and for filtered streams. Items are taken by
 * the threads biggest first; each routes its bytes to the files they belong
 * to, and a file that spans items is written by several threads at its
 * offsets, its CRC combined from theirs. */
#include "SevenZipReader.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "7z.h"
#include "7zCrc.h"
#include "Bra.h"
#include "Delta.h"
#include "EngineSystem.h"
#include "FileOutput.h"
#include "Lzma2Dec.h"
#include "LzmaDec.h"
#include "Threads.h"

/* Method ids of the 7z format. */
enum {
    kCopy = 0,
    kDelta = 3,
    kArm64 = 0xa,
    kRiscv = 0xb,
    kLzma2 = 0x21,
    kLzma = 0x30101,
    kBcj = 0x3030103,
    kPpc = 0x3030205,
    kIa64 = 0x3030401,
    kArm = 0x3030501,
    kArmt = 0x3030701,
    kSparc = 0x3030805,
};

/* Upper bound for one allocation the SDK asks for through kAlloc: a header that claims a huge
   table makes the open fail instead of taking the memory. The decoders' probability tables pass
   through it too, the dictionaries do not; ensure_dictionary takes those with malloc. */
static const size_t kHeaderAllocLimit = (size_t)256 << 20;
static const size_t kLookSize = (size_t)1 << 16;
static const size_t kInSize = (size_t)1 << 20;
static const size_t kFilterSize = (size_t)1 << 20;
/* A block shorter than this is joined to the next one. */
static const unsigned long long kMinBlock = 1ULL << 16;
/* At this many blocks scan_lzma2 stops cutting and the last item takes the rest of the stream, so
   a stream that resets its dictionary very often still gives a bounded number of items. */
static const unsigned kMaxBlocksPerFolder = 4096;
/* Dictionaries of all threads together stay below this (one thread always
 * runs); the largest dictionary a package may need. */
static const unsigned long long kDictionaryBudget = 256ULL << 20;
static const unsigned long long kMaxDictionary = 1ULL << 30;
static const unsigned long long kFileAttributeUnixExtension = 0x8000;

/* --- allocation for the SDK ---------------------------------------------------- */

static void* alloc_limited(ISzAllocPtr p, size_t size) {
    (void)p;
    return size <= kHeaderAllocLimit ? malloc(size) : NULL;
}
static void alloc_free(ISzAllocPtr p, void* address) {
    (void)p;
    free(address);
}
static const ISzAlloc kAlloc = {alloc_limited, alloc_free};

/* --- the archive file as the SDK's stream ------------------------------------- */

typedef struct {
    /* Must stay the first member: the SDK hands back a pointer to it, and stream_read and
       stream_seek cast that pointer to the whole file_stream. */
    ISeekInStream vt;
    sys_file* file;
    unsigned long long pos;
    unsigned long long size;
} file_stream;

static SRes stream_read(ISeekInStreamPtr pp, void* buf, size_t* size) {
    file_stream* s = (file_stream*)(void*)(uintptr_t)pp;
    size_t got = 0;
    if (!sys_read_at(s->file, buf, *size, s->pos, &got)) return SZ_ERROR_READ;
    s->pos += got;
    *size = got;
    return SZ_OK;
}

static SRes stream_seek(ISeekInStreamPtr pp, Int64* pos, ESzSeek origin) {
    file_stream* s = (file_stream*)(void*)(uintptr_t)pp;
    const long long base = origin == SZ_SEEK_SET   ? 0
                           : origin == SZ_SEEK_CUR ? (long long)s->pos
                                                   : (long long)s->size;
    /* Checked before adding, so that the sum can neither turn negative nor overflow. With a size
       of 100 and SZ_SEEK_END, -32 leads to 68, while -101 is below -100 and is refused. */
    if (*pos < -base || *pos > INT64_MAX - base) return SZ_ERROR_READ;
    s->pos = (unsigned long long)(base + *pos);
    *pos = (Int64)s->pos;
    return SZ_OK;
}

/* --- what the reader knows ------------------------------------------------------ */

enum { kKindOther, kKindFile, kKindLink };

/* The finished CRC of one piece with its length; crc32_combine needs the length of the later piece
   to join two of them. */
typedef struct {
    UInt32 crc;
    unsigned long long length;
} piece;

/* One entry of the archive. read_entries fixes its place and kind, assign_files its pieces.
   `wanted` is set before a pass starts its threads and cleared after they end, so workers read it
   without the lock; `pieces_done` is counted and `out` created under the reader's lock, because
   several threads can reach the same file at once. */
typedef struct {
    unsigned long long start; /* in its folder's unpacked data */
    unsigned long long size;
    int kind;
    mode_t mode; /* as libarchive gives it: kind and permission bits */
    /* The pass in progress writes or captures this file. */
    int wanted;
    char* path;
    char* name;   /* as errors show it */
    char* normal; /* relative to the target, as the list of written files has it */
    mode_t perm;
    /* Pieces: one per item that holds some of the file, in order. */
    unsigned pieces;
    unsigned pieces_done;
    unsigned first_item; /* the first of them, counted within the folder */
    piece one;
    piece* parts; /* when there is more than one */
    /* Open from the file's first byte until its last piece is done. One that is still set after a
       pass marks a file left incomplete, which sdk_extract discards. */
    output_file* out;
    int finished;
    char* link; /* a link's target, once captured */
} file_slot;

typedef struct {
    unsigned long long pack_pos; /* in the archive file */
    unsigned long long pack_size;
    unsigned long long unpack_size;
    UInt32 method;
    Byte props[5];
    UInt32 filter; /* 0: none */
    UInt32 filter_pc;
    unsigned delta;
    unsigned first_file, end_file;
} folder_info;

/* A stretch of one folder that a single thread decodes from its start. Its files are first_file up
   to but not including end_file; a file that crosses the border between two items appears in both. */
typedef struct {
    unsigned folder;
    unsigned index_in_folder;
    unsigned long long start; /* in the folder's unpacked data */
    unsigned long long size;
    unsigned long long pack_pos;
    unsigned long long pack_size;
    unsigned first_file, end_file;
} work_item;

/* sdk_open fills db, slots and folders; sdk_prepare adds items and order and runs a first pass for
   the links' targets; sdk_extract runs a pass for the files and relies on that plan. While threads
   run, next, spare, failed and error are changed under the lock. */
struct sdk_reader {
    CSzArEx db;
    int db_open;
    file_stream stream;
    CLookToRead2 look;
    unsigned count;
    file_slot* slots;
    folder_info* folders;
    work_item* items;
    unsigned item_count;
    unsigned* order; /* items, most packed bytes first */
    int has_links;
    int prepared;
    /* A pass in progress. */
    CCriticalSection lock;
    written_files* written;
    unsigned next;
    unsigned spare; /* processors no item takes, for helpers */
    int failed;
    char error[1024];
};

static unsigned long long slot_end(const file_slot* s) { return s->start + s->size; }

/* --- opening ----------------------------------------------------------------------- */

static int main_method_ok(const CSzCoderInfo* c, const Byte* props) {
    if (c->NumStreams != 1) return 0;
    switch (c->MethodID) {
        case kCopy:
            return c->PropsSize == 0;
        case kLzma:
            return c->PropsSize == 5;
        case kLzma2:
            return c->PropsSize == 1 && props[c->PropsOffset] <= 40;
        default:
            return 0;
    }
}

static int filter_ok(const CSzCoderInfo* c, const Byte* props, folder_info* fo) {
    if (c->NumStreams != 1) return 0;
    /* Zero can stand for "no filter" because its other meaning, kCopy, falls to the default case
       below and is refused as a filter. */
    fo->filter = c->MethodID;
    switch (c->MethodID) {
        case kDelta:
            if (c->PropsSize != 1) return 0;
            /* The byte holds the distance less one: 0 means 1 and 255 means 256. */
            fo->delta = (unsigned)props[c->PropsOffset] + 1;
            return 1;
        case kArm64:
        case kRiscv:
            if (c->PropsSize == 4) {
                const Byte* p = props + c->PropsOffset;
                fo->filter_pc =
                    (UInt32)p[0] | (UInt32)p[1] << 8 | (UInt32)p[2] << 16 | (UInt32)p[3] << 24;
                /* The start address must sit on an instruction border: a multiple of 4 for ARM64,
                   of 2 for RISC-V. */
                return (fo->filter_pc & (c->MethodID == kArm64 ? 3u : 1u)) == 0;
            }
            return c->PropsSize == 0;
        case kBcj:
        case kPpc:
        case kIa64:
        case kArm:
        case kArmt:
        case kSparc:
            return c->PropsSize == 0;
        default:
            return 0;
    }
}

/* Accepts two shapes of folder: one main coder, or a main coder followed by one filter, both fed
   from a single packed stream. Anything else gives 0, and sdk_open then refuses the whole archive
   rather than extract part of it. */
static int read_folder(sdk_reader* r, unsigned f) {
    const CSzAr* ar = &r->db.db;
    folder_info* fo = &r->folders[f];
    CSzFolder folder;
    CSzData sd;
    const Byte* data = ar->CodersData + ar->FoCodersOffsets[f];
    sd.Data = data;
    sd.Size = ar->FoCodersOffsets[f + 1] - ar->FoCodersOffsets[f];
    /* Bytes left over after the folder's description mean that it was not understood as written,
       so they are refused as well. */
    if (SzGetNextFolderItem(&folder, &sd) != SZ_OK || sd.Size != 0) return 0;
    if (folder.NumPackStreams != 1 || folder.PackStreams[0] != 0) return 0;
    if (!main_method_ok(&folder.Coders[0], data)) return 0;
    if (folder.NumCoders == 2) {
        /* The one bond must feed the output of coder 0, the main method, into coder 1, the filter.
           The other way round, the worker would undo them in the wrong order. */
        if (folder.NumBonds != 1 || folder.Bonds[0].InIndex != 1 || folder.Bonds[0].OutIndex != 0 ||
            !filter_ok(&folder.Coders[1], data, fo)) {
            return 0;
        }
    } else if (folder.NumCoders != 1 || folder.NumBonds != 0) {
        return 0;
    }
    fo->method = folder.Coders[0].MethodID;
    memcpy(fo->props, data + folder.Coders[0].PropsOffset, folder.Coders[0].PropsSize);
    const UInt32 pack = ar->FoStartPackStreamIndex[f];
    if (pack >= ar->NumPackStreams) return 0;
    fo->pack_pos = r->db.dataPos + ar->PackPositions[pack];
    fo->pack_size = ar->PackPositions[pack + 1] - ar->PackPositions[pack];
    /* Filters keep the size: the first coder's output is the folder's. */
    fo->unpack_size = ar->CoderUnpackSizes[ar->FoToCoderUnpackSizes[f]];
    if (fo->unpack_size != SzAr_GetFolderUnpackSize(ar, f)) return 0;
    /* Compared by subtraction, after the position is known to lie within the file, so that
       position plus size cannot overflow. Later reads of packed data rely on this range. */
    if (fo->pack_pos > r->stream.size || fo->pack_size > r->stream.size - fo->pack_pos) return 0;
    fo->first_file = r->db.FolderToFile[f];
    fo->end_file = r->db.FolderToFile[f + 1];
    if (fo->first_file > fo->end_file || fo->end_file > r->count) return 0;
    return 1;
}

/* The kind and permission bits libarchive reads from the attributes. */
static mode_t mode_of(const CSzArEx* db, unsigned i) {
    const int dir = SzArEx_IsDir(db, i);
    if (SzBitWithVals_Check(&db->Attribs, i)) {
        const UInt32 attr = db->Attribs.Vals[i];
        /* The upper half then holds the Unix mode: 0x81A48020 has the flag 0x8000 set and gives
           0x81A4, a regular file with 0644. */
        if ((attr & kFileAttributeUnixExtension) != 0) return (mode_t)(attr >> 16);
        mode_t mode = dir ? (AE_IFDIR | 0777) : (AE_IFREG | 0666);
        /* The read-only attribute takes away the write bits, so 0666 becomes 0444; directories
           keep theirs. */
        if ((attr & 1) != 0 && !dir) mode &= (mode_t)~0222;
        return mode;
    }
    return dir ? (AE_IFDIR | 0777) : (AE_IFREG | 0666);
}

/* Places each entry that has data within its folder. Entries of size 0 keep a start of 0 and are
   not tied to a folder. */
static int read_entries(sdk_reader* r) {
    const CSzArEx* db = &r->db;
    for (unsigned i = 0; i < r->count; ++i) {
        file_slot* s = &r->slots[i];
        s->mode = mode_of(db, i);
        s->size = SzArEx_GetFileSize(db, i);
        const unsigned type = (unsigned)(s->mode & AE_IFMT);
        s->kind = type == AE_IFREG ? kKindFile : type == AE_IFLNK ? kKindLink : kKindOther;
        if (s->kind == kKindLink) r->has_links = 1;
        if (s->size == 0) continue;
        /* Data only for files and links. */
        if (s->kind == kKindOther || db->FileToFolder[i] == (UInt32)-1) return 0;
        const folder_info* fo = &r->folders[db->FileToFolder[i]];
        const unsigned long long base = db->UnpackPositions[fo->first_file];
        /* UnpackPositions runs on over all folders, so the position of the folder's first file is
           taken off. If that file is at 5000 and this one at 5300, it starts at 300. */
        s->start = db->UnpackPositions[i] - base;
        /* A file must end within its folder's data, because route counts on the item's bytes to
           fill it. */
        if (slot_end(s) > fo->unpack_size) return 0;
    }
    return 1;
}

sdk_reader* sdk_open(const char* path) {
    static int crc_ready = 0;
    if (!crc_ready) {
        /* The table must exist before SzArEx_Open, which checks the header's CRCs, and before the
           workers call CrcUpdate. */
        CrcGenerateTable();
        crc_ready = 1;
    }
    sdk_reader* r = calloc(1, sizeof *r);
    if (r == NULL) return NULL;
    r->stream.vt.Read = stream_read;
    r->stream.vt.Seek = stream_seek;
    r->stream.file = sys_open_read(path);
    Byte* look = malloc(kLookSize);
    /* The buffer is not part of the reader yet, so it is freed here on its own; sdk_free finds
       look.buf still NULL. */
    if (r->stream.file == NULL || look == NULL || !sys_file_size(r->stream.file, &r->stream.size)) {
        free(look);
        sdk_free(r);
        return NULL;
    }
    LookToRead2_CreateVTable(&r->look, False);
    r->look.buf = look;
    r->look.bufSize = kLookSize;
    r->look.realStream = &r->stream.vt;
    LookToRead2_INIT(&r->look);
    SzArEx_Init(&r->db);
    /* Set before the open is tried: after SzArEx_Init the database can be freed whatever
       SzArEx_Open returns, and sdk_free goes by this flag. */
    r->db_open = 1;
    int ok = SzArEx_Open(&r->db, &r->look.vt, &kAlloc, &kAlloc) == SZ_OK;
    r->count = ok ? r->db.NumFiles : 0;
    const unsigned folders = ok ? r->db.db.NumFolders : 0;
    if (ok) {
        r->slots = calloc(r->count > 0 ? r->count : 1, sizeof *r->slots);
        r->folders = calloc(folders > 0 ? folders : 1, sizeof *r->folders);
        ok = r->slots != NULL && r->folders != NULL;
    }
    for (unsigned f = 0; ok && f < folders; ++f) ok = read_folder(r, f);
    ok = ok && read_entries(r);
    if (!ok) {
        sdk_free(r);
        return NULL;
    }
    return r;
}

/* Also takes a reader that sdk_open gave up half built. The reader starts zeroed, so pointers not
   yet filled are NULL, and the two flags tell whether the database and the lock exist. */
void sdk_free(sdk_reader* r) {
    if (r == NULL) return;
    if (r->db_open) SzArEx_Free(&r->db, &kAlloc);
    if (r->prepared) CriticalSection_Delete(&r->lock);
    free(r->look.buf);
    sys_close_file(r->stream.file);
    for (unsigned i = 0; r->slots != NULL && i < r->count; ++i) {
        free(r->slots[i].path);
        free(r->slots[i].name);
        free(r->slots[i].normal);
        free(r->slots[i].parts);
        free(r->slots[i].link);
    }
    free(r->slots);
    free(r->folders);
    free(r->items);
    free(r->order);
    free(r);
}

unsigned sdk_entry_count(const sdk_reader* r) { return r->count; }

/* The UTF-16 name as wide text; 0 for a lone surrogate or no room. */
static int wide_name(const UInt16* in, size_t length, wchar_t* out, size_t room) {
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned long c = in[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c > 0xDBFF || i + 1 >= length || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) return 0;
            if (sizeof(wchar_t) >= 4) {
                /* Joins a surrogate pair into one character: D83D DE00 gives 0x10000 + (0x3D <<
                   10) + 0x200 = 0x1F600. The second unit is then skipped. */
                c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
                ++i;
            }
        }
        /* A zero inside the name would cut it short for later readers, so it is refused; the other
           test keeps one place for the terminator. */
        if (c == 0 || used + 1 >= room) return 0;
        out[used++] = (wchar_t)c;
    }
    out[used] = L'\0';
    return 1;
}

int sdk_entry(const sdk_reader* r, unsigned i, struct archive_entry* entry) {
    UInt16 name[KRN_PATH_MAX];
    wchar_t wide[KRN_PATH_MAX];
    const size_t length = SzArEx_GetFileNameUtf16(&r->db, i, NULL);
    /* The length counts the terminating zero. That is why 0 is refused, why a length of exactly
       KRN_PATH_MAX still fits the array, and why wide_name gets one less. */
    if (length == 0 || length > KRN_PATH_MAX) return 0;
    SzArEx_GetFileNameUtf16(&r->db, i, name);
    if (!wide_name(name, length - 1, wide, KRN_PATH_MAX)) return 0;
    archive_entry_copy_pathname_w(entry, wide);
    const file_slot* s = &r->slots[i];
    archive_entry_set_mode(entry, s->mode);
    if (s->kind == kKindFile) archive_entry_set_size(entry, (la_int64_t)s->size);
    /* The target is known only once sdk_prepare has run its pass over the links; before that the
       entry comes without one. */
    if (s->kind == kKindLink && s->link != NULL) archive_entry_copy_symlink(entry, s->link);
    if (SzBitWithVals_Check(&r->db.MTime, i)) {
        const CNtfsFileTime* t = &r->db.MTime.Vals[i];
        const unsigned long long ft = (unsigned long long)t->High << 32 | t->Low;
        /* The stored time counts 100 ns steps from 1601 and the entry wants seconds from 1970,
           11644473600 later. 116444736010000005 gives second 1, and its remainder 5 gives 500 ns. */
        const long long seconds = (long long)(ft / 10000000ULL) - 11644473600LL;
        archive_entry_set_mtime(entry, (time_t)seconds, (long)(ft % 10000000ULL) * 100);
    }
    return 1;
}

static unsigned long long filetime_of(const sdk_reader* r, unsigned i) {
    if (!SzBitWithVals_Check(&r->db.MTime, i)) return 0;
    const CNtfsFileTime* t = &r->db.MTime.Vals[i];
    return (unsigned long long)t->High << 32 | t->Low;
}

/* Replaces an earlier target of the entry with copies of the strings. An entry that gets no target
   keeps a NULL path, and sdk_extract passes over it. After a 0 one of the strings may be NULL. */
int sdk_set_target(sdk_reader* r, unsigned i, const char* path, const char* name,
                   const char* normal, mode_t perm) {
    file_slot* s = &r->slots[i];
    free(s->path);
    free(s->name);
    free(s->normal);
    s->path = strdup(path);
    s->name = strdup(name);
    s->normal = strdup(normal);
    s->perm = perm;
    return s->path != NULL && s->name != NULL && s->normal != NULL;
}

/* --- the work items ---------------------------------------------------------------- */

static int add_item(sdk_reader* r, unsigned* capacity, const work_item* item) {
    if (r->item_count == *capacity) {
        /* The capacity lives in plan_items and is carried from folder to folder, so the list
           doubles from 64 over the whole archive. Growing may move the items; pointers into the
           list are good only once planning is over. */
        const unsigned grown = *capacity > 0 ? *capacity * 2 : 64;
        work_item* items = realloc(r->items, grown * sizeof *items);
        if (items == NULL) return 0;
        r->items = items;
        *capacity = grown;
    }
    r->items[r->item_count++] = *item;
    return 1;
}

/* The blocks of an LZMA2 stream, from its chunk headers: a chunk that
 * resets the dictionary starts a block that decodes on its own. */
static int scan_lzma2(sdk_reader* r, unsigned f, unsigned* capacity) {
    const folder_info* fo = &r->folders[f];
    const unsigned long long end = fo->pack_pos + fo->pack_size;
    unsigned long long pos = fo->pack_pos, unpacked = 0;
    work_item cur = {f, 0, 0, 0, pos, 0, 0, 0};
    int first = 1;
    while (pos < end) {
        Byte h[6];
        size_t got = 0;
        const size_t want = end - pos < sizeof h ? (size_t)(end - pos) : sizeof h;
        /* Only the header of each chunk is read; the chunk's data is stepped over, so a big stream
           is planned without decoding it. */
        if (!sys_read_at(r->stream.file, h, want, pos, &got) || got < 1) return 0;
        const unsigned c = h[0];
        if (c == 0) {
            ++pos;
            break;
        }
        unsigned long long unp, pk;
        unsigned header;
        if (c == 1 || c == 2) {
            if (got < 3) return 0;
            /* A stored chunk has one size for both sides, written less one: bytes 0F FF give 4096. */
            unp = pk = ((unsigned long long)h[1] << 8 | h[2]) + 1;
            header = 3;
        } else if (c >= 0x80) {
            if (got < 5) return 0;
            /* The sizes are written less one, and the low five bits of the first byte top the
               unpacked size. Header E1 00 00 0F FF 5D gives 0x10000 + 1 = 65537 bytes from 4096
               packed ones. The top bits of E1 announce a properties byte, so the header takes 6
               bytes and the next chunk is 4102 bytes on. */
            unp = ((unsigned long long)(c & 0x1F) << 16 | (unsigned)h[1] << 8 | h[2]) + 1;
            pk = ((unsigned long long)h[3] << 8 | h[4]) + 1;
            header = ((c >> 5) & 3) >= 2 ? 6 : 5;
        } else {
            return 0;
        }
        const int reset = c == 1 || c >= 0xE0;
        /* A stream whose first chunk does not reset the dictionary has nothing to refer back to
           and cannot be decoded. */
        if (first && !reset) return 0;
        /* Cuts before this chunk when the block so far is long enough. After 40 KiB a reset is
           ignored and the block goes on; at the next reset, say at 100 KiB, it is closed. A reset
           inside an item is harmless, as the decoder carries it out itself. */
        if (reset && !first && unpacked - cur.start >= kMinBlock &&
            cur.index_in_folder + 1 < kMaxBlocksPerFolder) {
            cur.pack_size = pos - cur.pack_pos;
            cur.size = unpacked - cur.start;
            if (!add_item(r, capacity, &cur)) return 0;
            cur.index_in_folder++;
            cur.start = unpacked;
            cur.pack_pos = pos;
        }
        first = 0;
        pos += header + pk;
        unpacked += unp;
    }
    /* The chunk sizes must add up to the folder's declared size, and no chunk may reach past its
       packed data. run_item later holds the decoder to the same sizes. */
    if (pos > end || unpacked != fo->unpack_size) return 0;
    /* The last block is still open here. Its packed size takes in the end byte when there was one,
       so the decoder consumes it and no input is left over. */
    cur.pack_size = pos - cur.pack_pos;
    cur.size = unpacked - cur.start;
    return add_item(r, capacity, &cur);
}

/* Which files each item holds, and how many pieces each file has. */
static int assign_files(sdk_reader* r) {
    for (unsigned k = 0; k < r->item_count; ++k) {
        work_item* it = &r->items[k];
        const folder_info* fo = &r->folders[it->folder];
        unsigned i = fo->first_file;
        if (k > 0 && r->items[k - 1].folder == it->folder) i = r->items[k - 1].end_file;
        if (i > fo->first_file && slot_end(&r->slots[i - 1]) > it->start) --i;
        while (i < fo->end_file && slot_end(&r->slots[i]) <= it->start) ++i;
        it->first_file = i;
        while (i < fo->end_file && r->slots[i].start < it->start + it->size) {
            file_slot* s = &r->slots[i];
            if (s->size > 0) {
                /* Remembers where the file's pieces begin, so that piece_done can turn an item's
                   index in its folder into an index into `parts`. */
                if (s->pieces == 0) s->first_item = it->index_in_folder;
                s->pieces++;
            }
            ++i;
        }
        it->end_file = i;
    }
    for (unsigned i = 0; i < r->count; ++i) {
        file_slot* s = &r->slots[i];
        /* A file with data that no item covers could not be finished, so the plan fails here
           before anything is written. */
        if (s->size > 0 && s->pieces == 0) return 0;
        /* A file in one piece uses `one` instead, which spares an allocation for it; piece_done
           tells the two cases apart by whether `parts` is NULL. */
        if (s->pieces > 1 && (s->parts = calloc(s->pieces, sizeof *s->parts)) == NULL) return 0;
    }
    return 1;
}

/* Carries the size along with the index, since qsort gives the comparison no way to reach the
   reader. */
typedef struct {
    unsigned long long pack_size;
    unsigned index;
} sort_key;

static int by_pack_size(const void* pa, const void* pb) {
    const sort_key* a = pa;
    const sort_key* b = pb;
    if (a->pack_size != b->pack_size) return a->pack_size > b->pack_size ? -1 : 1;
    /* Equal sizes fall back to the index, so the order is the same on each run and does not depend
       on how qsort treats ties. */
    return a->index < b->index ? -1 : 1;
}

/* Items are added folder by folder and by rising offset, an order assign_files needs. Only
   afterwards is `order` sorted: big items go first, so that a long one is not left to a single
   thread at the end. */
static int plan_items(sdk_reader* r) {
    unsigned capacity = 0;
    for (unsigned f = 0; f < r->db.db.NumFolders; ++f) {
        const folder_info* fo = &r->folders[f];
        /* A filtered stream stays whole even when it has independent blocks, because the filter
           carries its address and state from one byte to the next across their borders. */
        if (fo->method == kLzma2 && fo->filter == 0) {
            if (!scan_lzma2(r, f, &capacity)) return 0;
        } else {
            const work_item whole = {f, 0, 0, fo->unpack_size, fo->pack_pos, fo->pack_size, 0, 0};
            if (!add_item(r, &capacity, &whole)) return 0;
        }
    }
    if (!assign_files(r)) return 0;
    r->order = malloc((r->item_count > 0 ? r->item_count : 1) * sizeof *r->order);
    if (r->order == NULL) return 0;
    sort_key* keys = malloc((r->item_count > 0 ? r->item_count : 1) * sizeof *keys);
    if (keys == NULL) return 0;
    for (unsigned k = 0; k < r->item_count; ++k) {
        keys[k].pack_size = r->items[k].pack_size;
        keys[k].index = k;
    }
    qsort(keys, r->item_count, sizeof *keys, by_pack_size);
    for (unsigned k = 0; k < r->item_count; ++k) r->order[k] = keys[k].index;
    free(keys);
    return 1;
}

/* --- one thread's decoding --------------------------------------------------------- */

typedef struct {
    sdk_reader* r;
    Byte* in;
    /* The window the decoder writes into and copies matches from. It is kept from item to item and
       replaced when one needs more. */
    Byte* dic;
    size_t dic_size;
    Byte* filtered;
    /* Bytes at the front of `filtered` that the filter has not converted yet because it needs the
       ones that follow them. */
    size_t filtered_length;
    /* The item in progress. */
    const work_item* item;
    const folder_info* folder;
    unsigned long long produced; /* of the item */
    unsigned file;               /* the file the next byte belongs to */
    unsigned long long offset;   /* and its offset there */
    /* Bytes of the current file in this item, counted since its piece began. It is 0 between
       pieces, which run_item uses to see whether a piece is still open. */
    unsigned long long piece_length;
    UInt32 crc;
    unsigned last_wanted; /* the item's last file this pass wants, plus one */
    UInt32 pc;
    UInt32 x86_state;
    Byte delta_state[DELTA_STATE_SIZE];
    size_t window; /* of the item in progress */
    /* A helper thread that writes what this one decodes, when processors are
     * to spare (a piece of the window is handed to it, never copied). */
    int helped;
    CThread helper;
    CCriticalSection handing;
    CAutoResetEvent data_ready, space_ready;
    /* Both counts keep growing over the item, and a count modulo the window size is a place in the
       window. The decoder changes `handed` and the helper `taken`; the bytes between them must not
       be overwritten yet. */
    unsigned long long handed, taken; /* bytes of the item's window stream */
    int decoded;                      /* nothing more will be handed */
    int helper_result;                /* the helper's route: 1 on, 0 failed, 2 done early */
} worker;

/* The first failure of a pass: "<what> <name>: <detail>" (or without a
 * detail). */
static void fail(sdk_reader* r, const char* what, const char* name, const char* detail) {
    /* Takes the reader's lock itself, so callers must have let go of it. */
    CriticalSection_Enter(&r->lock);
    if (!r->failed) {
        r->failed = 1;
        if (detail != NULL) {
            snprintf(r->error, sizeof r->error, "%s %s: %s", what, name, detail);
        } else {
            snprintf(r->error, sizeof r->error, "%s %s", what, name);
        }
    }
    CriticalSection_Leave(&r->lock);
}

static int stopped(sdk_reader* r) {
    CriticalSection_Enter(&r->lock);
    const int failed = r->failed;
    CriticalSection_Leave(&r->lock);
    return failed;
}

static const char* shown_name(const file_slot* s) { return s->name != NULL ? s->name : "a link"; }

/* One more piece of a file is whole: the file is done when all are. */
static int piece_done(worker* w, file_slot* s) {
    sdk_reader* r = w->r;
    /* A file's pieces lie in consecutive items of one folder: if it starts in item 3, item 5 holds
       its piece 2. */
    const unsigned k = w->item->index_in_folder - s->first_item;
    piece* p = s->parts != NULL ? &s->parts[k] : &s->one;
    p->crc = CRC_GET_DIGEST(w->crc);
    p->length = w->piece_length;
    w->crc = CRC_INIT_VAL;
    w->piece_length = 0;
    CriticalSection_Enter(&r->lock);
    /* Counting under the lock lets exactly one thread see the last piece. The others stored their
       CRC and length before they counted, so that thread can read all of them. */
    const int last = ++s->pieces_done == s->pieces;
    CriticalSection_Leave(&r->lock);
    if (!last) return 1;
    uLong crc = s->parts != NULL ? s->parts[0].crc : s->one.crc;
    for (unsigned j = 1; j < s->pieces; ++j) {
        /* Joins the CRCs from left to right without reading the data again. For pieces of 100 and
           200 bytes it takes both CRCs and the length 200. */
        crc = crc32_combine(crc, s->parts[j].crc, (z_off_t)s->parts[j].length);
    }
    const unsigned index = (unsigned)(s - r->slots);
    /* An entry without a stored CRC passes unchecked. */
    const int crc_ok = !SzBitWithVals_Check(&r->db.CRCs, index) || r->db.CRCs.Vals[index] == crc;
    if (s->kind == kKindLink) {
        if (!crc_ok) fail(r, "Cannot read", shown_name(s), "CRC error");
        return crc_ok;
    }
    output_file* out = s->out;
    /* Cleared before the output is ended, since both ways below free it; sdk_extract would
       otherwise discard it a second time. */
    s->out = NULL;
    if (!crc_ok) {
        output_discard(out);
        fail(r, "Cannot read", s->name, "CRC error");
        return 0;
    }
    const int finished = output_finish(out, s->perm, filetime_of(r, index));
    if (finished != 1) {
        fail(r, finished < 0 ? "Cannot take the digest of" : "Cannot finish", s->name,
             finished < 0 ? NULL : sys_error_text());
        return 0;
    }
    CriticalSection_Enter(&r->lock);
    s->finished = 1;
    CriticalSection_Leave(&r->lock);
    return 1;
}

/* Bytes of the file `s` at the worker's offset. */
static int piece_data(worker* w, file_slot* s, const Byte* data, size_t n) {
    sdk_reader* r = w->r;
    w->crc = CrcUpdate(w->crc, data, n);
    w->piece_length += n;
    if (s->kind == kKindLink) {
        /* sdk_prepare made the buffer one byte longer than the target and zeroed it, so the text
           ends properly whichever order its pieces arrive in. */
        memcpy(s->link + w->offset, data, n);
        return 1;
    }
    CriticalSection_Enter(&r->lock);
    /* Whichever thread reaches the file first creates it, under the lock so that two do not. With
       a single piece one thread writes it front to back, and the digest can be taken along the
       way. */
    if (s->out == NULL && !s->finished) {
        s->out = output_create(s->path, r->written, s->normal, s->pieces == 1);
        if (s->out == NULL) {
            const char* why = sys_error_text();
            /* The lock is left before fail, which takes it again. */
            CriticalSection_Leave(&r->lock);
            fail(r, "Cannot create", s->name, why);
            return 0;
        }
    }
    output_file* out = s->out;
    CriticalSection_Leave(&r->lock);
    const int written = output_write(out, data, n, w->offset);
    if (written != 1) {
        fail(r, written < 0 ? "Cannot take the digest of" : "Cannot write", s->name,
             written < 0 ? NULL : "Write failed");
        return 0;
    }
    return 1;
}

/* Hands decoded bytes to the files they belong to; 2 when the item holds
 * nothing more this pass wants. */
static int route(worker* w, const Byte* data, size_t n) {
    sdk_reader* r = w->r;
    w->produced += n;
    while (n > 0 && w->file < w->item->end_file) {
        file_slot* s = &r->slots[w->file];
        /* Moving on waits until a further byte arrives. This also steps over empty files, and a
           file that ends together with the data stays current. With files of 100 and 50 bytes, a
           call with 120 fills the first, moves on here and puts 20 into the second; a call with 30
           more completes it. */
        if (w->offset == s->size) {
            if (++w->file >= w->last_wanted) return 2;
            w->offset = 0;
            continue;
        }
        const unsigned long long left = s->size - w->offset;
        const size_t take = left < n ? (size_t)left : n;
        /* Data of files not wanted is counted but neither checked nor written, because the offsets
           of the files behind it depend on it. */
        if (s->wanted && !piece_data(w, s, data, take)) return 0;
        w->offset += take;
        data += take;
        n -= take;
        /* Closes a piece that ends with its file. One that ends with the item while the file goes
           on is closed by run_item. */
        if (w->offset == s->size && s->wanted && !piece_done(w, s)) return 0;
    }
    return 1;
}

/* Converts in place and returns how many bytes are final. The branch filters can leave a few at
   the end that need their successors, and emit brings those back in front of the next data. */
static size_t convert(worker* w, Byte* data, size_t size) {
    Byte* end = data + size;
    switch (w->folder->filter) {
        case kBcj:
            end = z7_BranchConvSt_X86_Dec(data, size, w->pc, &w->x86_state);
            break;
        case kArm:
            end = z7_BranchConv_ARM_Dec(data, size, w->pc);
            break;
        case kArmt:
            end = z7_BranchConv_ARMT_Dec(data, size, w->pc);
            break;
        case kArm64:
            end = z7_BranchConv_ARM64_Dec(data, size, w->pc);
            break;
        case kRiscv:
            end = z7_BranchConv_RISCV_Dec(data, size, w->pc);
            break;
        case kPpc:
            end = z7_BranchConv_PPC_Dec(data, size, w->pc);
            break;
        case kSparc:
            end = z7_BranchConv_SPARC_Dec(data, size, w->pc);
            break;
        case kIa64:
            end = z7_BranchConv_IA64_Dec(data, size, w->pc);
            break;
        case kDelta:
            Delta_Decode(w->delta_state, w->folder->delta, data, size);
            break;
        default:
            break;
    }
    const size_t done = (size_t)(end - data);
    /* The address moves on by the converted bytes alone, so the tail that is kept gets its proper
       address next time. */
    w->pc += (UInt32)done;
    return done;
}

/* Decoded bytes of the item, through its filter when it has one. */
static int emit(worker* w, const Byte* data, size_t n) {
    if (w->folder->filter == 0) return route(w, data, n);
    while (n > 0) {
        const size_t room = kFilterSize - w->filtered_length;
        const size_t take = room < n ? room : n;
        /* Filtering works on a copy: the data comes from the decoder's window, where later matches
           still refer to the unfiltered bytes. */
        memcpy(w->filtered + w->filtered_length, data, take);
        w->filtered_length += take;
        data += take;
        n -= take;
        const size_t done = convert(w, w->filtered, w->filtered_length);
        const int routed = route(w, w->filtered, done);
        if (routed != 1) return routed;
        /* The unconverted tail moves to the front so that the next bytes join it without a gap. */
        memmove(w->filtered, w->filtered + done, w->filtered_length - done);
        w->filtered_length -= done;
    }
    return 1;
}

/* The rest of the filter's input, which it leaves as it is. */
static int flush_filter(worker* w) {
    const size_t n = w->filtered_length;
    w->filtered_length = 0;
    return n > 0 ? route(w, w->filtered, n) : 1;
}

static int ensure_dictionary(worker* w, unsigned long long want) {
    if (want == 0) want = 1;
    if (want > kMaxDictionary) return 0;
    if (w->dic_size >= want) return 1;
    /* The old window is dropped, not copied: this runs between items, and an item never refers to
       data before its own start. On failure the size goes back to 0 to match the NULL pointer. */
    free(w->dic);
    w->dic = malloc((size_t)want);
    w->dic_size = w->dic != NULL ? (size_t)want : 0;
    return w->dic != NULL;
}

static unsigned long long lzma2_dictionary(Byte prop) {
    /* Even values give 2 and odd ones 3 times a power of two: 24 gives 2 << 23, or 16 MiB, and 25
       gives 3 << 23, or 24 MiB. 40 is the special case of 4 GiB less one. */
    return prop == 40 ? 0xFFFFFFFFULL : (2ULL | (prop & 1)) << (prop / 2 + 11);
}

static unsigned long long lzma_dictionary(const Byte* props) {
    const unsigned long long d = (unsigned long long)props[1] | (unsigned long long)props[2] << 8 |
                                 (unsigned long long)props[3] << 16 |
                                 (unsigned long long)props[4] << 24;
    return d < 4096 ? 4096 : d;
}

/* Room in the window beyond the dictionary, so that the decoder goes on
 * while its helper writes what came before. */
static const unsigned long long kHandingSlack = 8ULL << 20;
static const size_t kHandingStep = (size_t)1 << 20;

/* The window an item decodes in: its dictionary (and the slack when helped),
 * or less when the item is smaller. */
static unsigned long long window_of(const folder_info* fo, const work_item* it, int helped) {
    unsigned long long d = 0;
    if (fo->method == kLzma2) d = lzma2_dictionary(fo->props[0]);
    if (fo->method == kLzma) d = lzma_dictionary(fo->props);
    if (helped && d > 0) d += kHandingSlack;
    /* With a 16 MiB dictionary a 40 MiB item decodes in 16 MiB, or in 24 MiB when helped. A 5 MiB
       item needs just 5 MiB, since no match can reach further back than its start. Copied items
       get 0, as they use no window. */
    return d < it->size ? d : it->size;
}

/* --- handing decoded data to a helper -------------------------------------------- */

static THREAD_FUNC_DECL help(void* param) {
    worker* w = param;
    int result = 1;
    for (;;) {
        CriticalSection_Enter(&w->handing);
        const unsigned long long handed = w->handed;
        const int decoded = w->decoded;
        CriticalSection_Leave(&w->handing);
        if (handed == w->taken) {
            if (decoded) break;
            /* The event stays set until a wait takes it, so a signal sent after the counts were
               read is not lost. One left over merely causes another look at the counts. */
            Event_Wait(&w->data_ready);
            continue;
        }
        /* Up to the end of the window at a time. */
        const size_t at = (size_t)(w->taken % w->window);
        /* What is waiting may wrap round the window. With a window of 24 MiB, 23.5 taken and 25
           handed, this round takes the 0.5 MiB up to the end and the next goes on at the start. */
        size_t n = (size_t)(handed - w->taken);
        if (n > w->window - at) n = w->window - at;
        if (n > kHandingStep) n = kHandingStep;
        result = emit(w, w->dic + at, n);
        CriticalSection_Enter(&w->handing);
        /* Raised only after emit is through with the bytes, because from then on the decoder may
           write over them. */
        w->taken += n;
        w->helper_result = result;
        CriticalSection_Leave(&w->handing);
        Event_Set(&w->space_ready);
        if (result != 1) break;
    }
    /* Reached with 1 only when the decoder has ended and nothing is left to take, so the filter's
       tail is truly the last data. */
    if (result == 1) result = flush_filter(w);
    CriticalSection_Enter(&w->handing);
    w->helper_result = result;
    CriticalSection_Leave(&w->handing);
    Event_Set(&w->space_ready);
    return THREAD_FUNC_RET_ZERO;
}

static int start_helper(worker* w) {
    /* Must be reset before the thread starts, since it reads them at once. Events still set from
       an earlier item do no harm, as each wait is followed by a new look at the counts. */
    w->handed = w->taken = 0;
    w->decoded = 0;
    w->helper_result = 1;
    Thread_CONSTRUCT(&w->helper);
    return Thread_Create(&w->helper, help, w) == 0;
}

/* The decoder's next limit in the window: as far as the helper has freed
 * it; 0 when the helper stopped (failed, or has all it wants). */
static size_t room_to(worker* w, size_t pos, size_t limit) {
    if (!w->helped) return limit;
    for (;;) {
        CriticalSection_Enter(&w->handing);
        const unsigned long long pending = w->handed - w->taken;
        const int going = w->helper_result == 1;
        CriticalSection_Leave(&w->handing);
        if (!going) return 0;
        if (pending < w->window) {
            const size_t free_bytes = (size_t)(w->window - pending);
            const size_t room = limit - pos < free_bytes ? limit - pos : free_bytes;
            /* Keeps the decoder off bytes the helper has yet to take. In a 24 MiB window at 22 MiB
               with 23.5 pending, 0.5 MiB is free and the limit becomes 22.5. The step of 1 MiB
               makes it hand over often, so both threads stay busy. */
            return pos + (room < kHandingStep ? room : kHandingStep);
        }
        Event_Wait(&w->space_ready);
    }
}

/* Decoded bytes at `at` in the window: written here, or handed over. */
static int deliver(worker* w, size_t at, size_t n) {
    if (!w->helped) return emit(w, w->dic + at, n);
    CriticalSection_Enter(&w->handing);
    /* The place in the window need not be passed on: the decoder wraps at the window's end, so the
       helper finds it from its own count. */
    w->handed += n;
    CriticalSection_Leave(&w->handing);
    Event_Set(&w->data_ready);
    return 1;
}

/* The decoder is done: the helper writes the rest; the item's result. */
static int end_helper(worker* w, int decoded) {
    CriticalSection_Enter(&w->handing);
    w->decoded = 1;
    CriticalSection_Leave(&w->handing);
    Event_Set(&w->data_ready);
    /* After this wait the helper's fields, among them produced, file and piece_length, can be read
       by run_item without a lock. */
    Thread_Wait_Close(&w->helper);
    w->helped = 0;
    /* A helper that failed or finished early outranks the decoder, which may have stopped merely
       because room_to gave it 0. */
    if (w->helper_result != 1) return w->helper_result;
    return decoded;
}

typedef struct {
    unsigned long long at, end;
    size_t pos, length;
} input;

static int refill(worker* w, input* in) {
    /* Reads only when the buffer is used up. At the end of the packed data it returns 1 with
       nothing added, as a decoder may still have output to give. */
    if (in->pos < in->length || in->at >= in->end) return 1;
    const size_t want = in->end - in->at < kInSize ? (size_t)(in->end - in->at) : kInSize;
    size_t got = 0;
    /* The range was checked against the file's size at the open, so a short read is an error and
       not an end. */
    if (!sys_read_at(w->r->stream.file, w->in, want, in->at, &got) || got != want) return 0;
    in->at += got;
    in->pos = 0;
    in->length = got;
    /* This is where a worker notices that another has failed: at the latest after 1 MiB of input
       it gives up its item. */
    return !stopped(w->r);
}

static int input_left(const input* in) { return in->pos < in->length || in->at < in->end; }

/* 1 when decoded whole, 2 when stopped early on purpose, 0 on damage. */
static int decode_lzma2(worker* w, input* in) {
    CLzma2Dec dec;
    Lzma2Dec_CONSTRUCT(&dec);
    if (Lzma2Dec_AllocateProbs(&dec, w->folder->props[0], &kAlloc) != SZ_OK) return 0;
    /* The window is lent to the decoder, so only the probability tables are allocated and freed
       with it; ensure_dictionary keeps charge of the window. */
    dec.decoder.dic = w->dic;
    dec.decoder.dicBufSize = (SizeT)w->window;
    Lzma2Dec_Init(&dec);
    int result = 1;
    for (;;) {
        if (!refill(w, in)) {
            result = 0;
            break;
        }
        /* The SDK's DecodeToDic calls stop at the end of the window and leave it to the caller to
           start again at the front. */
        if (dec.decoder.dicPos == dec.decoder.dicBufSize) dec.decoder.dicPos = 0;
        const SizeT before = dec.decoder.dicPos;
        const SizeT limit = room_to(w, before, dec.decoder.dicBufSize);
        if (limit == 0) break; /* the helper's result tells */
        SizeT length = in->length - in->pos;
        ELzmaStatus status;
        const SRes res =
            Lzma2Dec_DecodeToDic(&dec, limit, w->in + in->pos, &length, LZMA_FINISH_ANY, &status);
        in->pos += length;
        const SizeT made = dec.decoder.dicPos - before;
        /* Delivered before the decoder's own result is looked at. If these bytes complete the last
           wanted file and more follow, the item ends early with 2 even if the data behind them is
           damaged. */
        if (made > 0 && (result = deliver(w, before, made)) != 1) break;
        if (res != SZ_OK) {
            result = 0;
            break;
        }
        if (status == LZMA_STATUS_FINISHED_WITH_MARK) break;
        /* No progress with no input left is the normal end of a block that is not the stream's
           last, as it has no end mark. With input left it is damage. */
        if (made == 0 && length == 0) {
            if (input_left(in)) result = 0;
            break;
        }
    }
    Lzma2Dec_FreeProbs(&dec, &kAlloc);
    return result;
}

static int decode_lzma(worker* w, input* in) {
    CLzmaDec dec;
    LzmaDec_CONSTRUCT(&dec);
    if (LzmaDec_AllocateProbs(&dec, w->folder->props, 5, &kAlloc) != SZ_OK) return 0;
    dec.dic = w->dic;
    dec.dicBufSize = (SizeT)w->window;
    LzmaDec_Init(&dec);
    int result = 1;
    /* The decoder is told no size, so this count ends the loop and limits each call. */
    unsigned long long left = w->item->size;
    while (left > 0) {
        if (!refill(w, in)) {
            result = 0;
            break;
        }
        if (dec.dicPos == dec.dicBufSize) dec.dicPos = 0;
        const SizeT before = dec.dicPos;
        const SizeT free_to = room_to(w, before, dec.dicBufSize);
        if (free_to == 0) break; /* the helper's result tells */
        const SizeT room = free_to - before;
        /* Stops at the item's size even when the window has more room: with 300 KiB left and 1 MiB
           of room, the decoder may make 300 KiB. */
        const SizeT limit = before + (left < room ? (SizeT)left : room);
        SizeT length = in->length - in->pos;
        ELzmaStatus status;
        const SRes res =
            LzmaDec_DecodeToDic(&dec, limit, w->in + in->pos, &length, LZMA_FINISH_ANY, &status);
        in->pos += length;
        const SizeT made = dec.dicPos - before;
        left -= made;
        if (made > 0 && (result = deliver(w, before, made)) != 1) break;
        /* Unlike an LZMA2 block, this stream must give the full size, so running dry or meeting
           its end mark with bytes still due is damage. */
        if (res != SZ_OK || (made == 0 && length == 0) ||
            (status == LZMA_STATUS_FINISHED_WITH_MARK && left > 0)) {
            result = 0;
            break;
        }
    }
    LzmaDec_FreeProbs(&dec, &kAlloc);
    return result;
}

static int decode_copy(worker* w, input* in) {
    while (input_left(in)) {
        if (!refill(w, in)) return 0;
        /* Stored data goes out straight from the input buffer, which is why run_item gives copied
           items neither a window's worth of memory nor a helper. */
        const int result = emit(w, w->in + in->pos, in->length - in->pos);
        in->pos = in->length;
        if (result != 1) return result;
    }
    return 1;
}

static int run_item(worker* w, const work_item* it) {
    sdk_reader* r = w->r;
    w->item = it;
    w->folder = &r->folders[it->folder];
    w->last_wanted = 0;
    for (unsigned i = it->first_file; i < it->end_file; ++i) {
        if (r->slots[i].wanted) w->last_wanted = i + 1;
    }
    /* An item without a wanted file succeeds without being read. */
    if (w->last_wanted == 0) return 1;
    w->produced = 0;
    w->file = it->first_file;
    /* An item may begin in the middle of a file: if it starts at 200 in the folder and its first
       file at 100, writing goes on at offset 100 of that file. */
    w->offset = it->first_file < it->end_file ? it->start - r->slots[it->first_file].start : 0;
    w->crc = CRC_INIT_VAL;
    w->piece_length = 0;
    w->pc = w->folder->filter_pc;
    w->x86_state = Z7_BRANCH_CONV_ST_X86_STATE_INIT_VAL;
    w->filtered_length = 0;
    Delta_Init(w->delta_state);
    /* A processor no other item needs writes for the decoder. */
    w->helped = 0;
    /* Taken from the spare processors for the rest of the pass. As the items come biggest first,
       the big ones get the helpers; one of 8 MiB or less is not worth a thread. */
    if (w->folder->method != kCopy && it->size > kHandingSlack) {
        CriticalSection_Enter(&r->lock);
        if (r->spare > 0) {
            --r->spare;
            w->helped = 1;
        }
        CriticalSection_Leave(&r->lock);
    }
    w->window = (size_t)window_of(w->folder, it, w->helped);
    if (!ensure_dictionary(w, w->window)) {
        fail(r, "Cannot read", shown_name(&r->slots[w->file]), "Out of memory");
        return 0;
    }
    /* Without its thread the item is decoded and written here after all; the larger window does
       not disturb that. */
    if (w->helped && !start_helper(w)) w->helped = 0;
    input in = {it->pack_pos, it->pack_pos + it->pack_size, 0, 0};
    int result;
    switch (w->folder->method) {
        case kLzma2:
            result = decode_lzma2(w, &in);
            break;
        case kLzma:
            result = decode_lzma(w, &in);
            break;
        default:
            result = decode_copy(w, &in);
            break;
    }
    if (w->helped) {
        result = end_helper(w, result);
    } else if (result == 1) {
        result = flush_filter(w);
    }
    /* Stopped early because all wanted files of the item are complete. The rest was not decoded,
       so the checks below cannot apply. */
    if (result == 2) return 1;
    /* Whole: every byte the item declared, and the piece it ended in. */
    if (result == 1 && w->produced == it->size && !input_left(&in)) {
        /* Nothing open means that the last file ended with the item. Otherwise the file goes on in
           the next item, and its piece is counted here. */
        if (w->piece_length == 0) return 1;
        if (w->file < it->end_file && r->slots[w->file].wanted) {
            return piece_done(w, &r->slots[w->file]);
        }
        return 1;
    }
    /* When another thread's failure stopped this item, the archive is not to blame for it and no
       message is made. */
    if (!stopped(r)) {
        const unsigned shown = w->file < it->end_file ? w->file : w->last_wanted - 1;
        fail(r, "Cannot read", shown_name(&r->slots[shown]), "damaged or incomplete archive");
    }
    return 0;
}

static THREAD_FUNC_DECL work(void* param) {
    worker* w = param;
    sdk_reader* r = w->r;
    for (;;) {
        /* Taking the next item under the lock gives each one to a single thread. After a failure
           nothing new is started, and threads at work stop at their next refill. */
        CriticalSection_Enter(&r->lock);
        const int done = r->failed || r->next >= r->item_count;
        const unsigned k = done ? 0 : r->order[r->next++];
        CriticalSection_Leave(&r->lock);
        if (done) break;
        if (!run_item(w, &r->items[k])) break;
    }
    return THREAD_FUNC_RET_ZERO;
}

/* --- a pass over the data ---------------------------------------------------------- */

typedef struct {
    worker w;
    CThread thread;
    int started;
    int synced; /* its lock and events exist */
} worker_slot;

/* Decodes every item that holds a wanted file, on up to one thread per
 * processor (fewer when the dictionaries would take too much memory). */
static int run_pass(sdk_reader* r) {
    unsigned wanted_items = 0;
    unsigned long long window = 1;
    for (unsigned k = 0; k < r->item_count; ++k) {
        const work_item* it = &r->items[k];
        int wanted = 0;
        for (unsigned i = it->first_file; i < it->end_file && !wanted; ++i)
            wanted = r->slots[i].wanted;
        if (!wanted) continue;
        ++wanted_items;
        const unsigned long long d = window_of(&r->folders[it->folder], it, 0);
        /* The largest window among the wanted items stands for all of them, since any thread may
           come to decode that item. */
        if (d > window) window = d;
    }
    /* The pass for links and the one for files share the slots, so the counts start anew each
       time. */
    for (unsigned i = 0; i < r->count; ++i) r->slots[i].pieces_done = 0;
    r->next = 0;
    r->failed = 0;
    if (wanted_items == 0) return 1;
    const unsigned cpus = (unsigned)sys_cpu_count();
    unsigned threads = cpus;
    if (threads > wanted_items) threads = wanted_items;
    const unsigned long long by_memory = kDictionaryBudget / window;
    /* Worked through: windows of 64 MiB allow 4 threads in the 256 MiB budget, so 8 processors
       give 4 workers and 4 spare ones. A window of 512 MiB gives 0 by the division and is raised
       to 1. */
    if (threads > by_memory) threads = by_memory > 0 ? (unsigned)by_memory : 1;
    if (threads == 0) threads = 1;
    /* Processors left over help the first (biggest) items write. */
    r->spare = cpus > threads ? cpus - threads : 0;
    worker_slot* pool = calloc(threads, sizeof *pool);
    if (pool == NULL) {
        snprintf(r->error, sizeof r->error, "Out of memory");
        return 0;
    }
    unsigned ready = 0;
    for (; ready < threads; ++ready) {
        worker* w = &pool[ready].w;
        w->r = r;
        w->in = malloc(kInSize);
        w->filtered = malloc(kFilterSize);
        Event_Construct(&w->data_ready);
        Event_Construct(&w->space_ready);
        if (w->in == NULL || w->filtered == NULL || CriticalSection_Init(&w->handing) != 0) break;
        pool[ready].synced = 1;
        if (AutoResetEvent_CreateNotSignaled(&w->data_ready) != 0 ||
            AutoResetEvent_CreateNotSignaled(&w->space_ready) != 0) {
            /* This worker still counts, because it needs its events only with a helper, and
               setting spare to 0 rules helpers out for the whole pass. */
            ++ready;
            r->spare = 0; /* no helpers without their events */
            break;
        }
    }
    if (ready == 0) {
        snprintf(r->error, sizeof r->error, "Out of memory");
    }
    /* The calling thread is one of the workers. */
    for (unsigned t = 1; t < ready; ++t) {
        Thread_CONSTRUCT(&pool[t].thread);
        /* A thread that does not start costs nothing but speed: the items are shared, and the
           workers that run take them all. */
        pool[t].started = Thread_Create(&pool[t].thread, work, &pool[t].w) == 0;
    }
    if (ready > 0) work(&pool[0].w);
    for (unsigned t = 1; t < ready; ++t) {
        if (pool[t].started) Thread_Wait_Close(&pool[t].thread);
    }
    /* Goes over all slots, not just the ready ones, as a worker whose setup broke off may already
       hold buffers. */
    for (unsigned t = 0; t < threads; ++t) {
        worker* w = &pool[t].w;
        free(w->in);
        free(w->filtered);
        free(w->dic);
        if (pool[t].synced) {
            Event_Close(&w->data_ready);
            Event_Close(&w->space_ready);
            CriticalSection_Delete(&w->handing);
        }
    }
    free(pool);
    return ready > 0 && !r->failed;
}

/* --- the calls ---------------------------------------------------------------------- */

int sdk_prepare(sdk_reader* r, char* error, size_t size) {
    if (r->prepared) return 1;
    if (CriticalSection_Init(&r->lock) != 0) {
        snprintf(error, size, "Out of memory");
        return 0;
    }
    /* From here on the lock exists, and sdk_free deletes it even if the plan below fails. */
    r->prepared = 1;
    if (!plan_items(r)) {
        snprintf(error, size, "Cannot read the archive: damaged or incomplete archive");
        return 0;
    }
    if (!r->has_links) return 1;
    for (unsigned i = 0; i < r->count; ++i) {
        file_slot* s = &r->slots[i];
        /* The links are read in a pass of their own, before extraction, so that sdk_entry can give
           their targets. */
        s->wanted = s->kind == kKindLink && s->size > 0;
        if (!s->wanted) continue;
        /* Bounds the buffer taken below, whose size comes from the archive; the limit leaves room
           for the terminator within KRN_PATH_MAX. */
        if (s->size >= KRN_PATH_MAX) {
            snprintf(error, size, "Cannot read the archive: a link's target is too long");
            return 0;
        }
        if ((s->link = calloc(1, (size_t)s->size + 1)) == NULL) {
            snprintf(error, size, "Out of memory");
            return 0;
        }
    }
    const int ok = run_pass(r);
    for (unsigned i = 0; i < r->count; ++i) r->slots[i].wanted = 0;
    if (!ok) snprintf(error, size, "%s", r->error);
    return ok;
}

int sdk_extract(sdk_reader* r, written_files* written, char* error, size_t size) {
    r->written = written;
    for (unsigned i = 0; i < r->count; ++i) {
        file_slot* s = &r->slots[i];
        /* Empty files hold no data and get no output here, and links were read by sdk_prepare. */
        s->wanted = s->kind == kKindFile && s->size > 0 && s->path != NULL;
    }
    int ok = run_pass(r);
    /* Nothing half written stays. */
    for (unsigned i = 0; i < r->count; ++i) {
        file_slot* s = &r->slots[i];
        if (s->out != NULL) {
            output_discard(s->out);
            s->out = NULL;
            ok = 0;
        }
        /* Catches a wanted file that no worker completed although none reported a failure. An
           earlier message is kept. */
        if (s->wanted && !s->finished && !r->failed) {
            snprintf(r->error, sizeof r->error, "Cannot read %s: %s", s->name,
                     "damaged or incomplete archive");
            r->failed = 1;
            ok = 0;
        }
        s->wanted = 0;
    }
    if (!ok) snprintf(error, size, "%s", r->failed ? r->error : "Cannot read the archive");
    return ok;
}
