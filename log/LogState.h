// Inside the logging facility: the logger table, the queue and the writer
// thread, shared by the statements (Log.cpp) and the writer (LogWriter.cpp).
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log/LogClock.h"
#include "log/LogConfig.h"
#include "log/LogLevel.h"
#include "log/LogQueue.h"

namespace krnlog {

class Facility;

struct LoggerSlot {
    LoggerSettings settings;  // guarded by FacilityState::configMutex
    // Read by statements on any thread without the lock.
    std::atomic<bool> enable{true};
    std::atomic<bool> fileline{true};
    std::atomic<int> level{kDebug};
};

struct FacilityState {
    explicit FacilityState(Clock c);

    // Copies of the settings of every logger in use, for the writer.
    std::vector<LoggerSettings> Snapshot() const;

    Clock clock;
    std::string process;
    // Tells facilities apart in the per-thread time-text cache.
    const std::uint64_t generation;

    mutable std::mutex configMutex;
    std::array<LoggerSlot, kMaxLoggers> loggers;
    std::atomic<int> count{1};

    std::atomic<bool> running{false};
    LogQueue queue;

    std::thread writer;
    std::mutex signalMutex;
    std::condition_variable signalCv;
    bool signalled = false;   // the writer runs
    bool wakeWriter = false;  // Stop asks the idle writer to look again now
};

// The writer thread's whole life: banner, draining, closing.
void RunWriter(Facility& facility, FacilityState& state);

}  // namespace krnlog
