// The writer thread of the logging facility: the only code that touches log
// files.
#include "log/LogState.h"

#include <chrono>
#include <optional>
#include <string>

#include "log/Log.h"
#include "log/LogConsole.h"
#include "log/LogFile.h"

namespace krnlog {

namespace {

constexpr auto kIdleSleep = std::chrono::milliseconds(50);
constexpr char kBanner[] = "log writer thread started";

void QueueBanner(Facility& facility, const std::vector<LoggerSettings>& loggers) {
    {
        Record banner(facility, 0, kAlarm);
        banner << kBanner;
        banner.Submit(__FILE__, __LINE__);
    }
    for (std::size_t id = 0; id < loggers.size(); ++id) {
        const LoggerSettings& s = loggers[id];
        if (!s.enable) continue;
        Record line(facility, 0, kAlarm);
        line << "logger id=" << static_cast<unsigned long long>(id) << " key=" << s.key
             << " name=" << s.name << " path=" << s.path << " level=" << s.level
             << " display=" << (s.display ? "true" : "false");
        line.Submit(__FILE__, __LINE__);
    }
}

void Signal(FacilityState& s) {
    std::lock_guard lock(s.signalMutex);
    s.signalled = true;
    s.signalCv.notify_all();
}

void IdleWait(FacilityState& s) {
    std::unique_lock lock(s.signalMutex);
    s.signalCv.wait_for(lock, kIdleSleep, [&] { return s.wakeWriter; });
}

class Writer {
public:
    explicit Writer(FacilityState& s) : s_(s) {
        for (int i = 0; i < kMaxLoggers; ++i) {
            files_.emplace_back(s.process, [](std::string_view text) { ConsoleNotice(text); });
        }
    }

    void WriteBatch(const LogBatch& batch, const std::vector<LoggerSettings>& loggers) {
        for (const QueuedLine& q : batch.lines) {
            if (q.logger < 0 || q.logger >= static_cast<int>(loggers.size())) continue;
            const LoggerSettings& settings = loggers[static_cast<std::size_t>(q.logger)];
            if (!settings.enable || q.level < settings.level) continue;
            const std::string_view line = batch.Text(q);
            if (settings.display) ConsoleLine(line);
            if (settings.outfile) {
                files_[static_cast<std::size_t>(q.logger)].Write(s_.clock, settings, q.seconds,
                                                                 Local(q.seconds), line);
            }
        }
    }

    void Idle(const std::vector<LoggerSettings>& loggers) {
        for (std::size_t i = 0; i < files_.size(); ++i) {
            files_[i].Flush();
            if (i < loggers.size() && !loggers[i].enable) files_[i].Close();
        }
        ConsoleFlush();
    }

    void CloseAll() {
        for (LogFile& f : files_) f.Close();
        ConsoleFlush();
    }

private:
    const LocalTime& Local(std::int64_t seconds) {
        if (!cachedSecond_ || *cachedSecond_ != seconds) {
            cachedLocal_ = s_.clock.toLocal(seconds);
            cachedSecond_ = seconds;
        }
        return cachedLocal_;
    }

    FacilityState& s_;
    std::vector<LogFile> files_;
    std::optional<std::int64_t> cachedSecond_;
    LocalTime cachedLocal_;
};

}  // namespace

void RunWriter(Facility& facility, FacilityState& s) {
    s.queue.Open();
    // The banner goes in before statements can pass IsWritable, so it is
    // always the first line of the run.
    QueueBanner(facility, s.Snapshot());
    s.running.store(true);
    Signal(s);

    Writer writer(s);
    LogBatch batch;
    for (;;) {
        s.queue.SwapOut(batch);
        const std::vector<LoggerSettings> loggers = s.Snapshot();
        if (!batch.empty()) {
            writer.WriteBatch(batch, loggers);
            batch.clear();
            continue;
        }
        writer.Idle(loggers);
        if (!s.running.load() && s.queue.CloseIfEmpty()) break;
        IdleWait(s);
    }
    writer.CloseAll();
}

}  // namespace krnlog
