// Sends one event report as the launcher does, through its own transfer
// layer: "report_probe URL TYPE". The signing key and the CA file come from
// the environment (KRN_REPORT_KEY, KRN_CA_FILE) as the launcher's do. A report
// never says whether it arrived; the server's log does.
#include <cstdio>

#include "net/DownloadEngine.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: report_probe URL TYPE\n", stderr);
        return 2;
    }
    DownloadEngine::MakeSeparate(true, argv[1])->ReportEvent(argv[2]);
    return 0;
}
