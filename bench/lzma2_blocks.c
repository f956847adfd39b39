/* How a 7z package's LZMA2 stream would decode on two threads: finds the
 * stream's independent blocks (chunks that reset the dictionary) from the
 * chunk headers alone, then decodes every block with liblzma's raw LZMA2
 * decoder, once on one thread and once shared by two, and prints the times.
 * A measuring tool for bench/, not part of the engine: it reads only a
 * package with one folder of one LZMA2 coder whose packed stream starts right
 * after the signature header (what `7zz a -m0=LZMA2` writes for data without
 * filters), and checks the total size decoded against the chunk headers.
 * build: cc -O2 -o lzma2_blocks bench/lzma2_blocks.c -llzma -lpthread
 * usage: lzma2_blocks PACKAGE.7z [DICTIONARY_MIB]   (at least the package's
 * dictionary, `7zz l -slt`: LZMA2:25 is 32 MiB; 64 by default) */
#include <lzma.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef struct {
    const uint8_t* in;
    size_t packed;
    size_t unpacked;
} block;

typedef struct {
    const block* blocks;
    size_t count;
    size_t first, step; /* this thread's share: first, first + step, ... */
    uint32_t dictionary;
    uint8_t* out;
    size_t decoded;
    int failed;
} share;

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Splits the stream at chunks that reset the dictionary; 0 when the
 * headers do not add up. */
static size_t find_blocks(const uint8_t* p, size_t size, block* out, size_t max) {
    size_t at = 0, count = 0;
    while (at < size) {
        const uint8_t control = p[at];
        if (control == 0x00) return count; /* end of stream */
        size_t header, packed, unpacked;
        int reset;
        if (control == 0x01 || control == 0x02) { /* stored chunk */
            if (at + 3 > size) return 0;
            unpacked = packed = ((size_t)p[at + 1] << 8 | p[at + 2]) + 1;
            header = 3;
            reset = control == 0x01;
        } else if (control >= 0x80) {
            if (at + 5 > size) return 0;
            unpacked = ((size_t)(control & 0x1F) << 16 | (size_t)p[at + 1] << 8 | p[at + 2]) + 1;
            packed = ((size_t)p[at + 3] << 8 | p[at + 4]) + 1;
            header = control >= 0xC0 ? 6 : 5;
            reset = control >= 0xE0;
        } else {
            return 0;
        }
        if (reset || count == 0) {
            if (count == max) return 0;
            out[count].in = p + at;
            out[count].packed = 0;
            out[count].unpacked = 0;
            ++count;
        }
        out[count - 1].packed += header + packed;
        out[count - 1].unpacked += unpacked;
        at += header + packed;
    }
    return 0;
}

static void* decode_share(void* arg) {
    share* s = arg;
    uint8_t* out = s->out;
    for (size_t i = s->first; i < s->count; i += s->step) {
        lzma_options_lzma options;
        memset(&options, 0, sizeof options);
        options.dict_size = s->dictionary;
        lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, NULL}};
        lzma_stream z = LZMA_STREAM_INIT;
        if (lzma_raw_decoder(&z, filters) != LZMA_OK) {
            s->failed = 1;
            return NULL;
        }
        /* The block alone, with an end marker after it: a copy keeps the
         * input read-only. */
        uint8_t* in = malloc(s->blocks[i].packed + 1);
        memcpy(in, s->blocks[i].in, s->blocks[i].packed);
        in[s->blocks[i].packed] = 0x00;
        z.next_in = in;
        z.avail_in = s->blocks[i].packed + 1;
        z.next_out = out;
        z.avail_out = s->blocks[i].unpacked;
        const lzma_ret r = lzma_code(&z, LZMA_FINISH);
        if (r != LZMA_STREAM_END || z.total_out != s->blocks[i].unpacked) s->failed = 1;
        s->decoded += z.total_out;
        lzma_end(&z);
        free(in);
    }
    return NULL;
}

/* Decodes every block on `threads` threads (blocks dealt out in turn, each
 * thread writing into its own buffer of the largest block); seconds taken. */
static double decode(const block* blocks, size_t count, uint32_t dictionary, int threads,
                     size_t largest, size_t* total) {
    share shares[2];
    pthread_t ids[2];
    const double started = now();
    for (int t = 0; t < threads; ++t) {
        shares[t] =
            (share){blocks, count, (size_t)t, (size_t)threads, dictionary, malloc(largest), 0, 0};
        pthread_create(&ids[t], NULL, decode_share, &shares[t]);
    }
    *total = 0;
    for (int t = 0; t < threads; ++t) {
        pthread_join(ids[t], NULL);
        if (shares[t].failed) fprintf(stderr, "a block did not decode\n");
        *total += shares[t].decoded;
        free(shares[t].out);
    }
    return now() - started;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s PACKAGE.7z [DICTIONARY_MIB]\n", argv[0]);
        return 2;
    }
    const uint32_t dictionary = (uint32_t)(argc > 2 ? atoi(argv[2]) : 64) << 20;
    FILE* f = fopen(argv[1], "rb");
    if (!f) return 1;
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    uint8_t* data = malloc((size_t)size);
    if (fread(data, 1, (size_t)size, f) != (size_t)size) return 1;
    fclose(f);
    /* The signature header: the next header's offset is the packed streams' length. */
    uint64_t next = 0;
    memcpy(&next, data + 12, 8);
    static block blocks[1 << 16];
    const size_t count =
        find_blocks(data + 32, (size_t)next, blocks, sizeof blocks / sizeof *blocks);
    if (count == 0) {
        fprintf(stderr, "not one plain LZMA2 stream after the signature header\n");
        return 1;
    }
    size_t unpacked = 0, largest = 0;
    for (size_t i = 0; i < count; ++i) {
        unpacked += blocks[i].unpacked;
        if (blocks[i].unpacked > largest) largest = blocks[i].unpacked;
    }
    printf("%zu blocks, %.1f MB packed, %.1f MB unpacked, largest block %.1f MB\n", count,
           (double)next / 1e6, (double)unpacked / 1e6, (double)largest / 1e6);
    for (int round = 0; round < 3; ++round) {
        size_t one_total = 0, two_total = 0;
        const double one = decode(blocks, count, dictionary, 1, largest, &one_total);
        const double two = decode(blocks, count, dictionary, 2, largest, &two_total);
        printf("decode one thread %.3f s, two threads %.3f s, ratio %.2f (%s)\n", one, two,
               two / one,
               one_total == unpacked && two_total == unpacked ? "sizes match" : "SIZES DIFFER");
    }
    free(data);
    return 0;
}
