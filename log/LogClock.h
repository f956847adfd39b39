// The clock of the logging facility: the time a record is opened and its local
// calendar fields. Tests inject their own to cross midnight without waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace krnlog {

struct LocalTime {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

struct Clock {
    std::function<std::chrono::system_clock::time_point()> now;
    std::function<LocalTime(std::int64_t seconds)> toLocal;

    // The system clock and the process's local time zone.
    static Clock System();
};

// Seconds since the epoch of the local midnight that starts the day of `seconds`.
std::int64_t LocalDayStart(const Clock& clock, std::int64_t seconds);

}  // namespace krnlog
