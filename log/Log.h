// The launcher's logging facility: records formatted on the calling thread,
// written to rolling files by one writer thread.
//
// The launcher logs only through LOGI, at level info on the main logger:
//   LOGI("check path:" << cfg.m_strPath);
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log/LogClock.h"
#include "log/LogConsole.h"
#include "log/LogLevel.h"
#include "log/LogLine.h"

namespace krnlog {

// The logger table, the queue and the writer thread (log/LogState.h).
struct FacilityState;

// Bytes of one record's text, line end included.
inline constexpr std::size_t kRecordCapacity = 8192;

// The main logger's id, looked up once at start-up and read by every statement.
extern std::atomic<int> g_mainLogger;

class Facility {
public:
    // The process-wide facility, on the system clock.
    static Facility& Instance();

    // A facility of its own, for tests and benchmarks.
    explicit Facility(Clock clock);
    ~Facility();
    Facility(const Facility&) = delete;
    Facility& operator=(const Facility&) = delete;

    // Applies a configuration text (sections and key = value lines). False
    // when the text drew a warning; the rest of it still applies.
    bool Configure(std::string_view text);
    // Id of the logger with `key`, or -1.
    int FindLogger(std::string_view key) const;
    // Starts the writer; waits up to 3000 ms for it to run.
    bool Start();
    // Drains every queued record, closes the files; false when not running.
    bool Stop();
    // Whether a record of `level` for `logger` would be written now.
    bool IsWritable(int logger, int level) const;

private:
    friend class Record;
    std::unique_ptr<FacilityState> state_;
};

// Texts each followed by a line feed of the launcher's own, for a message
// that a Part lays out over several lines (the "ParseCmdLine:" line): the
// texts are escaped as any piece, the line feeds are written as they are.
struct Lines {
    const std::vector<std::string>& texts;
};

// One log statement in the making. Pieces are appended as 8-bit text.
class Record {
public:
    Record(int logger, int level);
    Record(Facility& facility, int logger, int level);
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    ~Record() = default;

    Record& operator<<(std::string_view text);
    Record& operator<<(const char* text);
    Record& operator<<(const std::string& text) { return *this << std::string_view(text); }
    // Wide text is converted to the thread's code set first.
    Record& operator<<(const std::wstring& text);
    Record& operator<<(const wchar_t* text);
    Record& operator<<(const Lines& lines);
    Record& operator<<(long long value);
    Record& operator<<(unsigned long long value);
    Record& operator<<(int value) { return *this << static_cast<long long>(value); }
    Record& operator<<(long value) { return *this << static_cast<long long>(value); }
    Record& operator<<(unsigned value) { return *this << static_cast<unsigned long long>(value); }
    Record& operator<<(unsigned long value) {
        return *this << static_cast<unsigned long long>(value);
    }

    // Finishes the line and queues it for the writer; a second call does nothing.
    void Submit(const char* file, int line);

private:
    Facility& owner_;
    int logger_;
    int level_;
    bool submitted_ = false;
    std::int64_t seconds_ = 0;
    std::size_t length_ = 0;
    char text_[kRecordCapacity];
};

}  // namespace krnlog

#define LOGI(pieces)                                                                    \
    do {                                                                                \
        const int krn_log_id_ = ::krnlog::g_mainLogger.load(std::memory_order_relaxed); \
        if (::krnlog::Facility::Instance().IsWritable(krn_log_id_, ::krnlog::kInfo)) {  \
            ::krnlog::Record krn_log_rec_(krn_log_id_, ::krnlog::kInfo);                \
            krn_log_rec_ << pieces;                                                     \
            krn_log_rec_.Submit(__FILE__, __LINE__);                                    \
        }                                                                               \
    } while (0)
