// The logging facility's console: records of loggers with display on, and the
// facility's own notices, on standard output.
#pragma once

#include <string_view>

namespace krnlog {

// Whether the facility writes anything to standard output (records of loggers
// with display on, and its own notices). On by default; tests and benchmarks
// turn it off.
void SetConsoleOutput(bool on);

// Shows one record's line (its CR LF becomes the console's line end).
void ConsoleLine(std::string_view line);
// Shows a notice of the facility and flushes it at once.
void ConsoleNotice(std::string_view text);
// Pushes out what ConsoleLine has buffered; the writer calls it when idle.
void ConsoleFlush();

}  // namespace krnlog
