// DownloadEngine::ReportEvent: one signed, fire-and-forget report per call,
// each on a handle of its own.
#include <cstdio>

#include "net/DeviceIdentity.h"
#include "net/DownloadEngine.h"
#include "net/ReportSignature.h"
#include "net/Sinks.h"
#include "net/Transfer.h"
#include "util/Settings.h"

namespace {

// A report runs on the window thread too: an unreachable server must not hold
// it for more than a few seconds.
constexpr long kReportConnectTimeoutMs = 3000;
constexpr long kReportTotalTimeoutMs = 5000;
// The answer is diagnostics for whoever reads standard output, not a pipe: a
// server that streams text without end gets this much echoed, then the
// transfer ends.
constexpr std::size_t kReportAnswerEchoBytes = 4096;

}  // namespace

void DownloadEngine::ReportEvent(const std::string& type) {
    // Not the engine's handle: a report from the window thread may come while
    // the worker downloads on it.
    TransferHandle handle;
    const std::string osName = GetOsName();
    const std::string mac = GetMacAddress();
    const std::string udid = GetUdid();
    const std::string sign = ReportSignature(udid, settings::ReportKey());
    if (!handle.ok()) return;

    TransferRequest request;
    request.url = m_url;
    request.postBody = BuildReportBody({type, osName, mac, udid, sign});
    request.noSignal = true;
    request.connectTimeoutMs = kReportConnectTimeoutMs;
    request.totalTimeoutMs = kReportTotalTimeoutMs;
    request.caFile = settings::CaFile();
    StreamSink answer(stdout, kReportAnswerEchoBytes);  // the answer goes to standard output
    handle.Perform(request, answer);  // fire-and-forget: the outcome is never looked at
}
