// The queue of finished log lines.
#include "log/LogQueue.h"

#include <utility>

namespace krnlog {

void LogQueue::Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
}

bool LogQueue::Push(int logger, int level, std::int64_t seconds, std::string_view line) {
    std::lock_guard lock(mutex_);
    if (!open_) return false;
    batch_.lines.push_back(QueuedLine{logger, level, seconds, batch_.bytes.size(), line.size()});
    batch_.bytes.append(line);
    return true;
}

void LogQueue::SwapOut(LogBatch& spare) {
    std::lock_guard lock(mutex_);
    std::swap(batch_, spare);
}

bool LogQueue::CloseIfEmpty() {
    std::lock_guard lock(mutex_);
    if (!batch_.empty()) return false;
    open_ = false;
    return true;
}

void LogQueue::Release() {
    std::lock_guard lock(mutex_);
    batch_ = LogBatch{};
}

}  // namespace krnlog
