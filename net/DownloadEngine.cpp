// DownloadEngine: the shared transfer handle, the document fetch into memory
// and the package download into a file with its progress counters.
#include "net/DownloadEngine.h"

#include <chrono>
#include <cstdio>
#include <optional>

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

std::size_t WriteMemoryCallback(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

std::size_t WriteFileCallback(char* data, std::size_t size, std::size_t count, void* user) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(user));
}

int ProgressCallback(void*, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    DownloadEngine::m_ultotal.store(static_cast<std::int32_t>(dltotal / 1000),
                                    std::memory_order_relaxed);
    DownloadEngine::m_ulnow.store(static_cast<std::int32_t>(dlnow / 1000),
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
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteMemoryCallback);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, StallCallback);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &watch);
    const CURLcode result = curl_easy_perform(h);
    // The watch lives on this stack frame only.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, nullptr);
    return result;
}

int DownloadEngine::DownloadToFile(const std::string& url, const std::string& path) {
    if (!m_curl) return CURLE_FAILED_INIT;
    // Declared before the file: the buffer must outlive every write to it.
    const std::unique_ptr<char[]> fileBuffer(new char[kFileBufferBytes]);
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"),
                                                            &std::fclose);
    CURLcode result = CURLE_WRITE_ERROR;
    if (file) {
        // The C library ignores the size unless it is handed the buffer itself.
        std::setvbuf(file.get(), fileBuffer.get(), _IOFBF, kFileBufferBytes);
        CURL* h = m_curl.get();
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteFileCallback);
        curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
        // The package download keeps the library's own connect time-out.
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 0L);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, nullptr);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, file.get());
        result = curl_easy_perform(h);
        // The last buffered bytes reach the file only here; losing them is a failed download.
        if (std::fclose(file.release()) != 0 && result == CURLE_OK) result = CURLE_WRITE_ERROR;
    }
    std::printf("download CURLcode:%d\n", static_cast<int>(result));
    std::fflush(stdout);
    return result;
}
