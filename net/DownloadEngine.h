// The launcher's one HTTP transfer service: the configuration fetch, the
// package download with its progress counters, and the event reports.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// Bounds of a document fetch: how long to wait for the connection, and how
// long the server may then stay silent before the fetch gives up.
struct FetchLimits {
    long connectTimeoutMs = 10000;
    long stallMs = 10000;
};

class DownloadEngine {
public:
    static DownloadEngine& GetInstance();
    virtual ~DownloadEngine();
    DownloadEngine(const DownloadEngine&) = delete;
    DownloadEngine& operator=(const DownloadEngine&) = delete;

    // An engine apart from the process-wide one, with or without its transfer
    // handle and with its own report endpoint (for tests and benchmarks).
    static std::unique_ptr<DownloadEngine> MakeSeparate(bool withHandle, std::string reportUrl);

    // libcurl result codes; 0 is success. A fetch that hits its connect
    // time-out ends with kFetchConnectTimedOut, one whose server stalls with
    // kFetchStalled.
    int FetchToMemory(const std::string& url, std::string& body, FetchLimits limits = {});
    int DownloadToFile(const std::string& url, const std::string& path);
    void ReportEvent(const std::string& type);

    static constexpr int kFetchConnectTimedOut = CURLE_OPERATION_TIMEDOUT;
    static constexpr int kFetchStalled = CURLE_ABORTED_BY_CALLBACK;

    // Thousands of bytes received and expected in the package download.
    static std::atomic<std::int32_t> m_ulnow;
    static std::atomic<std::int32_t> m_ultotal;

private:
    struct CurlCleanup {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

    DownloadEngine(bool withHandle, std::string reportUrl);

    CurlHandle m_curl;
    std::string m_url;
};
