// How far a package download has come: written by the transfer, read by the
// progress display on its own thread.
#pragma once

#include <atomic>
#include <cstdint>

// Thousands (1000) of bytes, truncated. A continued download counts the part
// kept from before; `expected` stays 0 while the server gives no length.
struct TransferProgress {
    std::atomic<std::int32_t> received{0};
    std::atomic<std::int32_t> expected{0};
};
