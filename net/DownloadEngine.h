// The launcher's one HTTP transfer service: the configuration fetch, the
// package download with its progress counters, and the event reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class DownloadEngine {
public:
    static DownloadEngine& GetInstance();
    virtual ~DownloadEngine();

    // libcurl result codes; 0 is success.
    int FetchToMemory(const std::string& url, std::string& body);
    int DownloadToFile(const std::string& url, const std::string& path);
    void ReportEvent(const std::string& type);

    // Thousands of bytes received and expected in the package download.
    static std::atomic<std::int32_t> m_ulnow;
    static std::atomic<std::int32_t> m_ultotal;

private:
    DownloadEngine();
    void* m_curl = nullptr;
    std::string m_url;
};
