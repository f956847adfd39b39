// One logger's current log file: its name and directory, the roll-over by
// local day and by size, and appending lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "log/LogClock.h"
#include "log/LogConfig.h"

namespace krnlog {

// The executable's file name without directory and last extension;
// "process" when there is none.
std::string ProcessBaseName(std::string_view executablePath);

// "<process>_<name>_YYYYMMDDhhmm_<index>.log".
std::string LogFileName(std::string_view process, std::string_view name, const LocalTime& local,
                        unsigned index);

// `path`, followed by "YYYY_MM/" when monthdir is on.
std::string LogDirectory(const LoggerSettings& settings, const LocalTime& local);

class LogFile {
public:
    using Notice = std::function<void(std::string_view)>;

    LogFile(std::string process, Notice notice);

    // Writes one finished line of a record made at `seconds` (local `local`),
    // first rolling over to a new file when the day or the size says so.
    void Write(const Clock& clock, const LoggerSettings& settings, std::int64_t seconds,
               const LocalTime& local, std::string_view line);
    // Flushes when something was written since the last flush.
    void Flush();
    void Close();

    std::uint64_t Bytes() const { return bytes_; }

private:
    bool Open(const Clock& clock, const LoggerSettings& settings, std::int64_t seconds,
              const LocalTime& local);

    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    std::string process_;
    Notice notice_;
    std::unique_ptr<std::FILE, Closer> file_;
    bool hasDay_ = false;
    bool failed_ = false;  // the file could not be opened: no file output this run
    bool dirty_ = false;
    std::int64_t dayStart_ = 0;
    unsigned index_ = 0;
    std::uint64_t bytes_ = 0;
};

}  // namespace krnlog
