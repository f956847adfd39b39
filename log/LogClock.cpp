// The system clock of the logging facility.
#include "log/LogClock.h"

#include <ctime>

#include "platform/LocalTime.h"

namespace krnlog {

namespace {

LocalTime SystemLocalTime(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!platform::ToLocalTime(t, tm)) return {};
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

}  // namespace

Clock Clock::System() {
    return Clock{[] { return std::chrono::system_clock::now(); }, &SystemLocalTime};
}

std::int64_t LocalDayStart(const Clock& clock, std::int64_t seconds) {
    // The hour, minute and second of a line count from the start of its local
    // day, so the day starts that many seconds earlier.
    const LocalTime local = clock.toLocal(seconds);
    return seconds - (local.hour * 3600 + local.minute * 60 + local.second);
}

}  // namespace krnlog
