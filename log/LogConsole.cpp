// Console output of the logging facility, switched off as a whole by
// SetConsoleOutput.
#include "log/LogConsole.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace krnlog {

namespace {

std::atomic<bool> g_consoleOn{true};

// Text and line end go out in one write, which the C library makes whole
// under the stream's own lock, so other output cannot land between them.
void WriteLine(std::string_view text, bool flush) {
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    if (flush) std::fflush(stdout);
}

}  // namespace

void SetConsoleOutput(bool on) { g_consoleOn.store(on, std::memory_order_relaxed); }

void ConsoleLine(std::string_view line) {
    if (!g_consoleOn.load(std::memory_order_relaxed)) return;
    if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") line.remove_suffix(2);
    WriteLine(line, false);
}

void ConsoleNotice(std::string_view text) {
    if (!g_consoleOn.load(std::memory_order_relaxed)) return;
    WriteLine(text, true);
}

void ConsoleFlush() {
    if (g_consoleOn.load(std::memory_order_relaxed)) std::fflush(stdout);
}

}  // namespace krnlog
