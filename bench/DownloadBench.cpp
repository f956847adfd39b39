// One package download through DownloadEngine, for bench/download_bench.py
// to time against the curl tool: DownloadToFile, or with SIZE and SHA256
// given, DownloadPackage with the package check.
#include <cstdio>
#include <cstdlib>

#include "net/DownloadEngine.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s URL FILE [SIZE SHA256]\n", argv[0]);
        return 2;
    }
    const auto engine = DownloadEngine::MakeSeparate(true, "");
    if (argc == 3) return engine->DownloadToFile(argv[1], argv[2]) == 0 ? 0 : 1;
    PackageIntegrity check;
    check.size = std::strtoull(argv[3], nullptr, 10);
    check.sha256 = argv[4];
    const DownloadOutcome outcome = engine->DownloadPackage(argv[1], argv[2], check);
    if (outcome.mismatch) {
        std::fprintf(stderr, "expected %s, received %s\n", outcome.expected.c_str(),
                     outcome.received.c_str());
    }
    return outcome.Ok() ? 0 : 1;
}
