// DownloadEngine::ReportEvent: one signed, fire-and-forget report per call,
// each on a handle of its own.
#include <memory>

#include "net/DeviceIdentity.h"
#include "net/DownloadEngine.h"
#include "net/ReportSignature.h"
#include "net/WebProtocols.h"
#include "util/Settings.h"

namespace {

// A report runs on the window thread too: an unreachable server must not hold
// it for more than a few seconds.
constexpr long kReportConnectTimeoutMs = 3000;
constexpr long kReportTotalTimeoutMs = 5000;

}  // namespace

void DownloadEngine::ReportEvent(const std::string& type) {
    const CurlHandle handle(curl_easy_init());
    const std::string osName = GetOsName();
    const std::string mac = GetMacAddress();
    const std::string udid = GetUdid();
    const std::string sign = ReportSignature(udid, settings::ReportKey());
    const std::string body = BuildReportBody({type, osName, mac, udid, sign});
    if (!handle) return;

    CURL* h = handle.get();
    AllowOnlyWebProtocols(h);
    curl_easy_setopt(h, CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(h, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kReportConnectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, kReportTotalTimeoutMs);
    // Certificate checks stay on; a deployment may name its own CA bundle.
    const std::string caFile = settings::CaFile();
    if (!caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_perform(h);  // fire-and-forget: the outcome is never looked at
}
