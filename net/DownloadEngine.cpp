// Placeholder: filled in with the libcurl transfers.
#include "net/DownloadEngine.h"

std::atomic<std::int32_t> DownloadEngine::m_ulnow{0};
std::atomic<std::int32_t> DownloadEngine::m_ultotal{0};

DownloadEngine& DownloadEngine::GetInstance() {
    static DownloadEngine engine;
    return engine;
}
DownloadEngine::DownloadEngine() = default;
DownloadEngine::~DownloadEngine() = default;
int DownloadEngine::FetchToMemory(const std::string&, std::string&) { return 2; }
int DownloadEngine::DownloadToFile(const std::string&, const std::string&) { return 2; }
void DownloadEngine::ReportEvent(const std::string&) {}
