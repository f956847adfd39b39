// DownloadEngine: the shared transfer handle, the document fetch into memory
// and the package download into a file with its check and progress counters.
#include "net/DownloadEngine.h"

#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "net/Digest.h"
#include "net/ParallelSink.h"
#include "net/Sinks.h"
#include "net/Transfer.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "util/Text.h"

static_assert(DownloadEngine::kFetchConnectTimedOut == CURLE_OPERATION_TIMEDOUT);
static_assert(DownloadEngine::kFetchStalled == CURLE_ABORTED_BY_CALLBACK);
static_assert(DownloadEngine::kFetchTooLarge == CURLE_FILESIZE_EXCEEDED);

namespace {

constexpr unsigned kReportUrlText = 154;
// Measured on loopback into ext4 (bench/download_bench.py), together with the
// file's 256 KiB stdio buffer: clearly less time and CPU than the curl tool.
constexpr long kReceiveBufferBytes = 512 * 1024;
// The file and the hash take the body on threads of their own, through a ring
// of 8 blocks of one receive buffer each (4 MiB): the transfer's thread only
// copies, and the check costs no time beside the transfer on two cores.
constexpr std::size_t kBlockBytes = kReceiveBufferBytes;
constexpr std::size_t kBlocks = 8;

std::string ReportEndpoint() {
    return WideToAnsi(LoadAppString(kReportUrlText)).value_or(std::string());
}

}  // namespace

DownloadEngine& DownloadEngine::GetInstance() {
    static DownloadEngine engine(true, ReportEndpoint());
    return engine;
}

std::unique_ptr<DownloadEngine> DownloadEngine::MakeSeparate(bool withHandle,
                                                             std::string reportUrl) {
    return std::unique_ptr<DownloadEngine>(new DownloadEngine(withHandle, std::move(reportUrl)));
}

DownloadEngine::DownloadEngine(bool withHandle, std::string reportUrl)
    : m_url(std::move(reportUrl)) {
    if (!withHandle) return;
    m_transfers = std::make_unique<TransferHandle>();
    if (!m_transfers->ok()) m_transfers.reset();
}

DownloadEngine::~DownloadEngine() = default;

int DownloadEngine::FetchToMemory(const std::string& url, std::string& body, FetchLimits limits) {
    if (!m_transfers) return CURLE_FAILED_INIT;
    MemorySink sink(body, limits.maxBodyBytes);
    TransferRequest request;
    request.url = url;
    request.connectTimeoutMs = limits.connectTimeoutMs;
    request.stallMs = limits.stallMs;
    request.totalTimeoutMs = limits.totalMs;
    // An announced length beyond the limit is refused before any byte.
    request.maxAnnouncedBytes = limits.maxBodyBytes;
    const int result = m_transfers->Perform(request, sink);
    if (sink.OverLimit()) return kFetchTooLarge;
    return result;
}

int DownloadEngine::DownloadToFile(const std::string& url, const std::string& path) {
    return DownloadPackage(url, path, {}).code;
}

DownloadOutcome DownloadEngine::DownloadPackage(const std::string& url, const std::string& path,
                                                const PackageIntegrity& integrity, long stallMs) {
    DownloadOutcome outcome;
    if (!m_transfers) {
        outcome.code = CURLE_FAILED_INIT;
    } else {
        std::error_code error;
        const std::uint64_t present =
            integrity.Resumable()
                ? std::filesystem::file_size(platform::FileSystemPath(path), error)
                : 0;
        if (!error && present > 0 && present < *integrity.size) {
            outcome = DownloadOnce(url, path, integrity, present, stallMs);
            // A continued file that fails the check may hold a bad early part:
            // fetch it whole once.
            if (outcome.mismatch && outcome.resumed) {
                outcome = DownloadOnce(url, path, integrity, 0, stallMs);
            }
        } else {
            outcome = DownloadOnce(url, path, integrity, 0, stallMs);
        }
    }
    std::printf("download CURLcode:%d\n", outcome.code);
    std::fflush(stdout);
    return outcome;
}

DownloadOutcome DownloadEngine::DownloadOnce(const std::string& url, const std::string& path,
                                             const PackageIntegrity& integrity,
                                             std::uint64_t offset, long stallMs) {
    DownloadOutcome outcome;
    outcome.code = CURLE_WRITE_ERROR;
    std::optional<Digest> hash;
    if (!integrity.sha256.empty()) hash.emplace(Digest::Kind::kSha256);
    FileSink file(path);
    if (!file.Open(offset, hash ? &*hash : nullptr)) return outcome;
    std::optional<DigestSink> hashSink;
    std::vector<Sink*> outputs{&file};
    if (hash) outputs.push_back(&hashSink.emplace(*hash));
    ParallelSink parallel(std::move(outputs), kBlockBytes, kBlocks);
    CheckSink check(parallel, integrity.size, file.Kept());

    TransferRequest request;
    request.url = url;
    request.rangeFrom = file.Kept();
    request.receiveBufferBytes = kReceiveBufferBytes;
    request.progress = &m_progress;
    // Waiting for the connection counts as silence too.
    request.connectTimeoutMs = stallMs;
    request.stallMs = stallMs;
    int result = m_transfers->Perform(request, check);
    // However the transfer ended, what it received reaches the file (a broken
    // download continues from there) and the hash.
    if (!parallel.Flush() && result == CURLE_OK) result = CURLE_WRITE_ERROR;
    // The last buffered bytes reach the file only here; losing them is a failed download.
    if (!file.Close() && result == CURLE_OK) result = CURLE_WRITE_ERROR;
    outcome.code = result;
    // The kept part drops to 0 when the server sent the whole file instead.
    outcome.resumed = file.Kept() > 0;

    const auto mismatch = [&](std::string expected, std::string received) {
        outcome.mismatch = true;
        outcome.expected = std::move(expected);
        outcome.received = std::move(received);
        platform::RemoveFile(path);
    };
    if (check.OverSize()) {
        mismatch("size " + std::to_string(*integrity.size),
                 "more than " + std::to_string(*integrity.size) + " bytes");
    } else if (result == CURLE_OK && integrity.size && check.Count() != *integrity.size) {
        mismatch("size " + std::to_string(*integrity.size),
                 "size " + std::to_string(check.Count()));
    } else if (result == CURLE_OK && hash) {
        const std::string digest = hash->HexDigest();
        if (digest != integrity.sha256) mismatch("sha256 " + integrity.sha256, "sha256 " + digest);
    }
    return outcome;
}
