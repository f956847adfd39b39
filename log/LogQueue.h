// The queue between log statements and the writer: finished lines packed into
// one growing buffer, swapped out whole by the writer.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace krnlog {

struct QueuedLine {
    int logger;
    int level;
    std::int64_t seconds;
    std::size_t offset;
    std::size_t length;
};

struct LogBatch {
    std::vector<QueuedLine> lines;
    std::string bytes;

    bool empty() const { return lines.empty(); }
    std::string_view Text(const QueuedLine& q) const {
        return std::string_view(bytes).substr(q.offset, q.length);
    }
    // Empties the batch but keeps its memory for the next round.
    void clear() {
        lines.clear();
        bytes.clear();
    }
};

class LogQueue {
public:
    // Lines are accepted between Open and a successful CloseIfEmpty.
    void Open();
    // Queues a line; false (and nothing queued) when the queue is closed.
    bool Push(int logger, int level, std::int64_t seconds, std::string_view line);
    // Exchanges the queued lines for `spare` (which must be empty).
    void SwapOut(LogBatch& spare);
    // Closes the queue when nothing is waiting; false otherwise.
    bool CloseIfEmpty();
    // Frees the memory kept for the queue.
    void Release();

private:
    std::mutex mutex_;
    LogBatch batch_;
    bool open_ = false;
};

}  // namespace krnlog
