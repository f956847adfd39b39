// DownloadEngine: the shared transfer handle, the document fetch into memory
// and the package download into a file with its progress counters.
#include "net/DownloadEngine.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "net/Digest.h"
#include "net/WebProtocols.h"
#include "util/Text.h"

std::atomic<std::int32_t> DownloadEngine::m_ulnow{0};
std::atomic<std::int32_t> DownloadEngine::m_ultotal{0};

namespace {

constexpr unsigned kReportUrlText = 154;
// Measured on loopback into ext4 (bench/download_bench.py): a 512 KiB receive
// buffer with a 256 KiB stdio buffer needs clearly less time and CPU than the
// curl tool. A 1 MiB stdio buffer was slower than the defaults there, likely
// because it no longer stays in the core's cache between the two copies.
constexpr long kReceiveBufferBytes = 512 * 1024;
constexpr std::size_t kFileBufferBytes = 256 * 1024;

// The configuration body, bounded: a server that sends without end must not
// take the launcher's memory with it.
struct MemorySink {
    std::string& body;
    std::size_t limit;
    bool overLimit = false;
};

std::size_t WriteMemoryCallback(char* data, std::size_t size, std::size_t count, void* user) {
    auto& sink = *static_cast<MemorySink*>(user);
    const std::size_t n = size * count;
    if (n > sink.limit - sink.body.size()) {
        sink.overLimit = true;
        return 0;
    }
    sink.body.append(data, n);
    return n;
}

// The package file and, when the configuration promises them, its running
// size and SHA-256: the check needs no second read of the file.
struct FileSink {
    CURL* handle;
    const std::string& path;
    std::FILE* file;
    const PackageIntegrity& integrity;
    Digest* hash;               // null when no sha256 is promised
    std::uint64_t offset;       // bytes kept from an earlier partial download
    std::uint64_t written = 0;  // bytes of this transfer
    bool answerSeen = false;
    bool overSize = false;
    bool restartFailed = false;

    std::uint64_t Total() const { return offset + written; }

    // A range request answered with anything but 206 carries the whole
    // resource (or an error page): drop the kept part and start afresh.
    bool TakeAnswer() {
        answerSeen = true;
        if (offset == 0) return true;
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (status == 206) return true;
        offset = 0;
        if (hash) hash->Reset();
        std::error_code error;
        restartFailed = std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0;
        if (!restartFailed) std::filesystem::resize_file(path, 0, error);
        restartFailed = restartFailed || error;
        return !restartFailed;
    }
};

std::size_t WriteFileCallback(char* data, std::size_t size, std::size_t count, void* user) {
    auto& sink = *static_cast<FileSink*>(user);
    if (!sink.answerSeen && !sink.TakeAnswer()) return 0;
    const std::size_t n = size * count;
    if (sink.integrity.size && n > *sink.integrity.size - sink.Total()) {
        sink.overSize = true;  // more than promised: no need to take the rest
        return 0;
    }
    const std::size_t items = std::fwrite(data, size, count, sink.file);
    if (sink.hash) sink.hash->Update(data, items * size);
    sink.written += items * size;
    return items;
}

int ProgressCallback(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    // A continued download shows the whole file, the part kept included.
    const auto& sink = *static_cast<const FileSink*>(user);
    const auto kept = static_cast<curl_off_t>(sink.answerSeen ? sink.offset : 0);
    DownloadEngine::m_ultotal.store(
        static_cast<std::int32_t>(dltotal ? (dltotal + kept) / 1000 : 0),
        std::memory_order_relaxed);
    DownloadEngine::m_ulnow.store(static_cast<std::int32_t>((dlnow + kept) / 1000),
                                  std::memory_order_relaxed);
    return 0;
}

// Watches a fetch for a server that has connected and then stays silent.
struct StallWatch {
    using Clock = std::chrono::steady_clock;
    CURL* handle;
    std::chrono::milliseconds limit;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t lastReceived = 0;
};

int StallCallback(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto& watch = *static_cast<StallWatch*>(user);
    const auto now = StallWatch::Clock::now();
    curl_off_t connectTime = 0;
    curl_easy_getinfo(watch.handle, CURLINFO_CONNECT_TIME_T, &connectTime);
    // Until the connection stands, the connect time-out is the one that rules.
    if (connectTime == 0 || dlnow != watch.lastReceived) {
        watch.lastActivity = now;
        watch.lastReceived = dlnow;
        return 0;
    }
    return now - watch.lastActivity >= watch.limit ? 1 : 0;
}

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
    : m_curl(withHandle ? curl_easy_init() : nullptr), m_url(std::move(reportUrl)) {}

DownloadEngine::~DownloadEngine() = default;

int DownloadEngine::FetchToMemory(const std::string& url, std::string& body, FetchLimits limits) {
    if (!m_curl) return CURLE_FAILED_INIT;
    CURL* h = m_curl.get();
    StallWatch watch{h, std::chrono::milliseconds(limits.stallMs)};
    MemorySink sink{body, body.size() + limits.maxBodyBytes};
    AllowOnlyWebProtocols(h);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteMemoryCallback);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    // An announced length beyond the limit is refused before any byte.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, StallCallback);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &watch);
    const CURLcode result = curl_easy_perform(h);
    // The watch and the sink live on this stack frame only.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{0});
    if (sink.overLimit) return kFetchTooLarge;
    return result;
}

int DownloadEngine::DownloadToFile(const std::string& url, const std::string& path) {
    return DownloadPackage(url, path, {}).code;
}

DownloadOutcome DownloadEngine::DownloadPackage(const std::string& url, const std::string& path,
                                                const PackageIntegrity& integrity) {
    DownloadOutcome outcome;
    if (!m_curl) {
        outcome.code = CURLE_FAILED_INIT;
    } else {
        std::error_code error;
        const std::uint64_t present =
            integrity.Resumable() ? std::filesystem::file_size(path, error) : 0;
        if (!error && present > 0 && present < *integrity.size) {
            outcome = Transfer(url, path, integrity, present);
            // A continued file that fails the check may hold a bad early part:
            // fetch it whole once.
            if (outcome.mismatch && outcome.resumed) outcome = Transfer(url, path, integrity, 0);
        } else {
            outcome = Transfer(url, path, integrity, 0);
        }
    }
    std::printf("download CURLcode:%d\n", outcome.code);
    std::fflush(stdout);
    return outcome;
}

DownloadOutcome DownloadEngine::Transfer(const std::string& url, const std::string& path,
                                         const PackageIntegrity& integrity, std::uint64_t offset) {
    DownloadOutcome outcome;
    outcome.code = CURLE_WRITE_ERROR;
    std::optional<Digest> hash;
    if (!integrity.sha256.empty()) hash.emplace(Digest::Kind::kSha256);
    // Declared before the file: the buffer must outlive every write to it.
    const std::unique_ptr<char[]> fileBuffer(new char[kFileBufferBytes]);
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(
        std::fopen(path.c_str(), offset > 0 ? "r+b" : "wb"), &std::fclose);
    if (!file) return outcome;
    // The C library ignores the size unless it is handed the buffer itself.
    std::setvbuf(file.get(), fileBuffer.get(), _IOFBF, kFileBufferBytes);
    // The kept part is read once, before the rest arrives; if it cannot be
    // read the download starts over.
    if (offset > 0 && (!hash->UpdateFromFile(file.get(), offset) ||
                       std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0)) {
        hash->Reset();
        offset = 0;
        if (!std::freopen(path.c_str(), "wb", file.get())) {
            file.release();  // freopen closed it
            return outcome;
        }
    }

    CURL* h = m_curl.get();
    FileSink sink{h, path, file.get(), integrity, hash ? &*hash : nullptr, offset};
    const std::string range = std::to_string(offset) + "-";
    AllowOnlyWebProtocols(h);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Not CURLOPT_RESUME_FROM: it fails on a server that ignores the range,
    // where the whole answer is just as good.
    curl_easy_setopt(h, CURLOPT_RANGE, offset > 0 ? range.c_str() : nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteFileCallback);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    // The package download keeps the library's own connect time-out.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 0L);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &sink);
    CURLcode result = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_RANGE, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, nullptr);
    // The last buffered bytes reach the file only here; losing them is a failed download.
    if (std::fclose(file.release()) != 0 && result == CURLE_OK) result = CURLE_WRITE_ERROR;
    outcome.code = result;
    // sink.offset drops to 0 when the server sent the whole file instead.
    outcome.resumed = sink.offset > 0;

    const auto mismatch = [&](std::string expected, std::string received) {
        outcome.mismatch = true;
        outcome.expected = std::move(expected);
        outcome.received = std::move(received);
        std::remove(path.c_str());
    };
    if (sink.overSize) {
        mismatch("size " + std::to_string(*integrity.size),
                 "more than " + std::to_string(*integrity.size) + " bytes");
    } else if (result == CURLE_OK && integrity.size && sink.Total() != *integrity.size) {
        mismatch("size " + std::to_string(*integrity.size), "size " + std::to_string(sink.Total()));
    } else if (result == CURLE_OK && hash) {
        const std::string digest = hash->HexDigest();
        if (digest != integrity.sha256) mismatch("sha256 " + integrity.sha256, "sha256 " + digest);
    }
    return outcome;
}
