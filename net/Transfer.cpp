// TransferHandle: the one place where a libcurl transfer is set up and run.
#include "net/Transfer.h"

#include <curl/curl.h>

#include <chrono>

#include "net/tls/CaFile.h"
#include "net/tls/SystemSettings.h"

namespace {

// Without this the library speaks file, dict, gopher, smb and more: a
// configuration could name a local file as the package. Another scheme ends
// the transfer with CURLE_UNSUPPORTED_PROTOCOL.
void AllowOnlyWebProtocols(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}

// The state of one running transfer, seen by libcurl's callbacks.
struct Running {
    using Clock = std::chrono::steady_clock;
    CURL* handle;
    const TransferRequest& request;
    Sink& sink;
    // Bytes the sink keeps from before; 0 once the server sent the whole resource.
    std::uint64_t kept = 0;
    bool answerSeen = false;
    // The stall watch: when the received count last moved.
    Clock::time_point lastActivity = Clock::now();
    curl_off_t lastReceived = 0;

    // A range request answered with anything but 206 carries the whole
    // resource (or an error page): the sink starts afresh.
    bool TakeAnswer() {
        answerSeen = true;
        if (kept == 0) return true;
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (status == 206) return true;
        kept = 0;
        return sink.Restart();
    }

    bool Stalled(curl_off_t received) {
        const auto now = Clock::now();
        // Until the request is on its way, the connect time-out is the one
        // that rules. (The connect time stays 0 on a reused connection: it
        // cannot tell.)
        curl_off_t requestSent = 0;
        curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &requestSent);
        if (requestSent == 0 || received != lastReceived) {
            lastActivity = now;
            lastReceived = received;
            return false;
        }
        return now - lastActivity >= std::chrono::milliseconds(request.stallMs);
    }
};

std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* user) {
    auto& running = *static_cast<Running*>(user);
    if (!running.answerSeen && !running.TakeAnswer()) return 0;
    const std::size_t n = size * count;
    return running.sink.Write(data, n) ? n : 0;
}

int TransferInfoCallback(void* user, curl_off_t expected, curl_off_t received, curl_off_t,
                         curl_off_t) {
    auto& running = *static_cast<Running*>(user);
    if (TransferProgress* progress = running.request.progress) {
        // A continued download shows the whole file, the part kept included.
        const auto kept = static_cast<curl_off_t>(running.answerSeen ? running.kept : 0);
        progress->expected.store(static_cast<std::int32_t>(expected ? (expected + kept) / 1000 : 0),
                                 std::memory_order_relaxed);
        progress->received.store(static_cast<std::int32_t>((received + kept) / 1000),
                                 std::memory_order_relaxed);
    }
    return running.request.stallMs > 0 && running.Stalled(received) ? 1 : 0;
}

}  // namespace

struct TransferHandle::Easy {
    struct Cleanup {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    std::unique_ptr<CURL, Cleanup> curl{curl_easy_init()};
};

TransferHandle::TransferHandle() : m_easy(std::make_unique<Easy>()) {}

TransferHandle::~TransferHandle() = default;

bool TransferHandle::ok() const { return m_easy->curl != nullptr; }

int TransferHandle::Perform(const TransferRequest& request, Sink& sink) {
    CURL* h = m_easy->curl.get();
    if (!h) return CURLE_FAILED_INIT;
    // The handle is reused: no write target, range, time-out or limit of the
    // previous transfer may reach this one. Open connections stay.
    curl_easy_reset(h);
    Running running{h, request, sink, request.rangeFrom};
    const std::string range = std::to_string(request.rangeFrom) + "-";

    AllowOnlyWebProtocols(h);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteCallback);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &running);
    // Not CURLOPT_RESUME_FROM: it fails on a server that ignores the range,
    // where the whole answer is just as good.
    if (request.rangeFrom > 0) curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
    if (request.postBody) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.postBody->size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.postBody->c_str());
    }
    if (request.connectTimeoutMs > 0) {
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    }
    if (request.totalTimeoutMs > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
    if (request.maxAnnouncedBytes) {
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(*request.maxAnnouncedBytes));
    }
    if (request.receiveBufferBytes > 0) {
        curl_easy_setopt(h, CURLOPT_BUFFERSIZE, request.receiveBufferBytes);
    }
    if (request.noSignal) curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Certificate checks stay on; a deployment may name its own CA bundle.
    tls::UseSystemSettings(h, request.url);
    tls::CaFileCheck caCheck;
    if (!request.caFile.empty()) tls::TrustCaFile(h, request.url, request.caFile, caCheck);
    if (request.progress || request.stallMs > 0) {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, TransferInfoCallback);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &running);
    }
    const CURLcode result = curl_easy_perform(h);
    // `running`, `range` and `caCheck` live on this stack frame only.
    curl_easy_reset(h);
    return result;
}
