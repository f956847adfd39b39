// One package download through DownloadEngine::DownloadToFile, for
// bench/download_bench.py to time against the curl tool.
#include <cstdio>

#include "net/DownloadEngine.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s URL FILE\n", argv[0]);
        return 2;
    }
    const auto engine = DownloadEngine::MakeSeparate(true, "");
    return engine->DownloadToFile(argv[1], argv[2]) == 0 ? 0 : 1;
}
