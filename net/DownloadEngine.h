// The launcher's one HTTP transfer service: the configuration fetch, the
// package download with its progress counters, and the event reports.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "net/TransferProgress.h"

class TransferHandle;

// Bounds of a document fetch: how long to wait for the connection, how long
// the server may then stay silent, and how large the body may grow before the
// fetch gives up.
struct FetchLimits {
    long connectTimeoutMs = 10000;
    long stallMs = 10000;
    std::size_t maxBodyBytes = 1024 * 1024;
    // The whole fetch, connection included; 0: no limit. A slow trickle that
    // never stalls ends here.
    long totalMs = 0;
};

// What the download configuration promises about the package; each part is
// optional and checked only when present.
struct PackageIntegrity {
    std::optional<std::uint64_t> size;  // bytes
    std::string sha256;                 // 64 lower-case hex digits, or empty
    // A partial file can be continued only when its end and the whole can be checked.
    bool Resumable() const { return size.has_value() && !sha256.empty(); }
};

// The end of a package download.
struct DownloadOutcome {
    int code = 0;           // libcurl result of the last transfer
    bool mismatch = false;  // the bytes are not the promised ones; the file is gone
    std::string expected;   // for a mismatch: what was promised, e.g. "size 1000"
    std::string received;   // and what came, e.g. "size 1200"
    bool resumed = false;   // the file was completed with a range request
    bool Ok() const { return code == 0 && !mismatch; }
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

    // libcurl result codes (TransferErrorText gives their text); 0 is
    // success. A fetch that hits its connect time-out ends with
    // kFetchConnectTimedOut, one whose server stalls with kFetchStalled, one
    // whose body passes its limit with kFetchTooLarge.
    int FetchToMemory(const std::string& url, std::string& body, FetchLimits limits = {});
    int DownloadToFile(const std::string& url, const std::string& path);
    // DownloadToFile with the package check: the size and SHA-256 are taken
    // from the bytes as they are written. A package that fails the check is
    // removed. With both size and sha256 given, a file shorter than size is
    // continued with a range request; a server that ignores the range, or a
    // continued file that fails the check, gets one full download.
    // With `stallMs` set, a connection that does not stand within that time,
    // or a server that then sends nothing for that long, ends the download
    // with kStalled or kFetchConnectTimedOut.
    DownloadOutcome DownloadPackage(const std::string& url, const std::string& path,
                                    const PackageIntegrity& integrity, long stallMs = 0);
    void ReportEvent(const std::string& type);

    // A time-out of the connection, or of a whole fetch with totalMs.
    static constexpr int kFetchConnectTimedOut = 28;
    static constexpr int kStalled = 42;
    static constexpr int kFetchStalled = kStalled;
    static constexpr int kFetchTooLarge = 63;

    // The package download's counters, this engine's own.
    TransferProgress& Progress() { return m_progress; }
    const TransferProgress& Progress() const { return m_progress; }

private:
    DownloadEngine(bool withHandle, std::string reportUrl);
    // One transfer into `path`, continuing from `offset` bytes already there
    // (0: a new file); prints nothing.
    DownloadOutcome DownloadOnce(const std::string& url, const std::string& path,
                                 const PackageIntegrity& integrity, std::uint64_t offset,
                                 long stallMs);

    std::unique_ptr<TransferHandle> m_transfers;  // null: no handle, no transfer
    TransferProgress m_progress;
    std::string m_url;
};
