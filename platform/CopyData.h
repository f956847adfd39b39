// Copy-data messages between windows of different processes: a block of bytes
// with two numbers (wParam, dwData), delivered synchronously. The protocol on
// the wire is described in docs/copydata-protocol.md.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace platform {

struct CopyDataMessage {
    std::int64_t wParam = 0;
    std::int64_t dwData = 0;
    std::vector<unsigned char> data;
};

// Sends `data` to the window `target` and waits (at most 2 s) until the
// receiver has taken it. True when the receiver acknowledged it in time; a
// bad window gives false and never ends the calling process.
bool SendCopyData(std::int64_t target, std::int64_t wParam, std::int64_t dwData,
                  std::span<const unsigned char> data);

// The window's answer to a message; it stays inside the receiver.
using CopyDataHandler = std::function<long(const CopyDataMessage&)>;

// Delivers copy-data messages sent to `window`, one of this process's own
// top-level windows, to `handler` on the UI thread until the window is gone.
void ListenForCopyData(std::int64_t window, CopyDataHandler handler);

}  // namespace platform
