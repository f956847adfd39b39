// One HTTP transfer: what it asks for, where its body goes, and the handle it
// runs on. Every transfer of the launcher (the configuration fetch, the
// package download, each event report) is one call of TransferHandle::Perform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "net/TransferProgress.h"

// Where a transfer's body goes, block by block, in the order it arrives.
class Sink {
public:
    virtual ~Sink() = default;
    // Takes one block; false stops the transfer (libcurl's write error).
    virtual bool Write(const char* data, std::size_t size) = 0;
    // The transfer asked for a range and the server answered with the whole
    // resource instead: drop whatever the sink kept from before, the answer
    // follows from its first byte. False stops the transfer.
    virtual bool Restart() { return true; }
};

// Everything one transfer asks of the handle. What is not asked for here has
// libcurl's default: nothing carries over from the handle's previous transfer.
struct TransferRequest {
    std::string url;
    // Bytes already held: asks for the rest with "Range: bytes=N-". A server
    // that answers with anything but 206 gets Sink::Restart.
    std::uint64_t rangeFrom = 0;
    // A POST with this body (libcurl's default form content type); GET when empty.
    std::optional<std::string> postBody;
    long connectTimeoutMs = 0;  // 0: libcurl's default
    long totalTimeoutMs = 0;    // 0: no limit
    // Once connected, the longest the server may stay silent; 0: no watch.
    // A stall ends the transfer with CURLE_ABORTED_BY_CALLBACK.
    long stallMs = 0;
    // A larger announced length is refused before the body.
    std::optional<std::uint64_t> maxAnnouncedBytes;
    long receiveBufferBytes = 0;  // 0: libcurl's default
    bool noSignal = false;        // no signals for time-outs (a transfer on the window thread)
    std::string caFile;           // a CA bundle instead of the system's; empty: the system's
    // Counters the transfer keeps up to date (the part kept before a range
    // included); null: none.
    TransferProgress* progress = nullptr;
};

// One libcurl easy handle, used for one transfer after another. Its open
// connections outlive a transfer; its options do not.
class TransferHandle {
public:
    TransferHandle();
    ~TransferHandle();
    TransferHandle(const TransferHandle&) = delete;
    TransferHandle& operator=(const TransferHandle&) = delete;

    // False when libcurl could not make the handle; Perform then does nothing.
    bool ok() const;
    // Clears every option of the previous transfer, sets up `request`, runs it
    // with its body going to `sink`, and returns libcurl's result code (0 is
    // success; CURLE_FAILED_INIT without a handle).
    int Perform(const TransferRequest& request, Sink& sink);

private:
    struct Easy;  // the libcurl handle, net/Transfer.cpp
    std::unique_ptr<Easy> m_easy;
};
