// Console output of the logging facility, switched off as a whole by
// SetConsoleOutput.
#include "util/LogConsole.h"

#include <atomic>
#include <cstdio>

#include "util/Log.h"

namespace krnlog {

namespace {

std::atomic<bool> g_consoleOn{true};

}  // namespace

void SetConsoleOutput(bool on) { g_consoleOn.store(on, std::memory_order_relaxed); }

void ConsoleLine(std::string_view line) {
    if (!g_consoleOn.load(std::memory_order_relaxed)) return;
    if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") line.remove_suffix(2);
    // One (recursive) stream lock for text and line end, so other output
    // cannot land between them.
    flockfile(stdout);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    funlockfile(stdout);
}

void ConsoleNotice(std::string_view text) {
    if (!g_consoleOn.load(std::memory_order_relaxed)) return;
    flockfile(stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    funlockfile(stdout);
}

void ConsoleFlush() {
    if (g_consoleOn.load(std::memory_order_relaxed)) std::fflush(stdout);
}

}  // namespace krnlog
