// The levels of a log record, from the most verbose to the gravest.
#pragma once

namespace krnlog {

enum Level : int { kTrace = 0, kDebug, kInfo, kWarn, kError, kAlarm, kFatal };

}  // namespace krnlog
