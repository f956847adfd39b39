// The logging facility's public side: configuration, start and stop, and the
// records that statements fill on their own thread.
#include "log/Log.h"

#include <charconv>
#include <chrono>
#include <system_error>

#include "log/LogConsole.h"
#include "log/LogFile.h"
#include "log/LogLine.h"
#include "log/LogState.h"
#include "platform/Paths.h"
#include "platform/ThreadId.h"
#include "util/Text.h"

namespace krnlog {

// Starts at -1, an id that IsWritable refuses and Submit drops.
std::atomic<int> g_mainLogger{-1};

namespace {

constexpr auto kStartWait = std::chrono::milliseconds(3000);

// Numbers each FacilityState, so that a thread's cached second text can be tied to the facility
// whose clock produced it.
std::atomic<std::uint64_t> g_generations{0};

// The "YYYY-MM-DD HH:MM:SS" of the thread's last record, so that most
// records skip the local-time conversion.
struct SecondTextCache {
    // No facility has this number in practice, so a thread's first record finds the cache stale
    // and fills text before it is read.
    std::uint64_t generation = ~0ull;
    std::int64_t seconds = 0;
    char text[kSecondTextLength];
};

}  // namespace

FacilityState::FacilityState(Clock c)
    : clock(std::move(c)),
      process(ProcessBaseName(platform::ExecutablePathBytes())),
      generation(g_generations.fetch_add(1)) {
    loggers[0].settings = DefaultSettings("Main");
}

// Copies under configMutex, so Configure cannot change a string halfway through the copy, and the
// caller can use the result without a lock.
std::vector<LoggerSettings> FacilityState::Snapshot() const {
    std::lock_guard lock(configMutex);
    const int n = count.load();
    std::vector<LoggerSettings> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out.push_back(loggers[static_cast<std::size_t>(i)].settings);
    return out;
}

Facility& Facility::Instance() {
    // Never freed: detached threads that log while the process ends must find
    // a facility (a stopped one drops their records). Stopping at exit still
    // writes what is queued.
    static Facility* const facility = new Facility(Clock::System());
    static const struct StopAtExit {
        ~StopAtExit() { facility->Stop(); }
    } stopAtExit;
    return *facility;
}

Facility::Facility(Clock clock) : state_(std::make_unique<FacilityState>(std::move(clock))) {}

Facility::~Facility() {
    FacilityState& s = *state_;
    // Joinable here means that Start created a thread which no Stop has joined. Destroying a
    // std::thread in that state terminates the program. The wait below has its own block because
    // Stop locks signalMutex itself.
    if (s.writer.joinable()) {
        // A writer that missed Start's wait still comes up; stop it once it runs.
        {
            std::unique_lock lock(s.signalMutex);
            s.signalCv.wait(lock, [&] { return s.signalled; });
        }
        Stop();
    }
}

// Merges the sections into the table by key: a known key keeps its id and gets the new settings, a
// new key takes the next id, and loggers the text does not mention stay as they are. A warning or
// a full table makes the result false, but the other sections still take effect.
bool Facility::Configure(std::string_view text) {
    FacilityState& s = *state_;
    const ParsedConfig parsed = ParseConfig(text);
    bool clean = parsed.warnings.empty();
    for (const std::string& warning : parsed.warnings) ConsoleNotice(warning);

    std::lock_guard lock(s.configMutex);
    for (const LoggerSettings& section : parsed.sections) {
        int id = 0;
        // Read again for each section, since the previous one may have added a logger.
        const int count = s.count.load();
        while (id < count && s.loggers[static_cast<std::size_t>(id)].settings.key != section.key)
            ++id;
        if (id == count) {
            // A full table turns away new keys only; later sections that name an existing logger
            // are still applied.
            if (count == kMaxLoggers) {
                ConsoleNotice("log config: no room for logger [" + section.key + "]");
                clean = false;
                continue;
            }
            s.count.store(count + 1);
        }
        LoggerSlot& slot = s.loggers[static_cast<std::size_t>(id)];
        slot.settings = section;
        // These three values are repeated as atomics so that IsWritable and Submit can read them
        // without taking configMutex.
        slot.enable.store(section.enable);
        slot.fileline.store(section.fileline);
        slot.level.store(section.level);
    }
    return clean;
}

// The id is the index in loggers, found by an exact, case-sensitive match. The lock is needed
// because Configure may be assigning the key strings. An unknown key gives -1, which IsWritable
// refuses.
int Facility::FindLogger(std::string_view key) const {
    const FacilityState& s = *state_;
    std::lock_guard lock(s.configMutex);
    for (int id = 0; id < s.count.load(); ++id) {
        if (s.loggers[static_cast<std::size_t>(id)].settings.key == key) return id;
    }
    return -1;
}

// Returns true once the writer has signalled, or if the facility already runs. After a timeout the
// thread stays joinable, so a later call does not create a second one.
bool Facility::Start() {
    FacilityState& s = *state_;
    std::unique_lock lock(s.signalMutex);
    if (s.running.load()) {
        ConsoleNotice("log: the facility is already running");
        return true;
    }
    if (s.writer.joinable()) {
        ConsoleNotice("log: the writer is still starting");
        return false;
    }
    // Both flags may be left over from an earlier run: Stop leaves wakeWriter set, and a stale
    // signalled would end the wait below at once.
    s.signalled = false;
    s.wakeWriter = false;
    try {
        s.writer = std::thread(RunWriter, std::ref(*this), std::ref(s));
    } catch (const std::system_error& e) {
        ConsoleNotice(std::string("log: cannot create the writer thread: ") + e.what());
        return false;
    }
    // The wait gives up the mutex so that the writer can take it. Testing the flag covers a signal
    // sent before the wait began as well as spurious wake-ups.
    return s.signalCv.wait_for(lock, kStartWait, [&] { return s.signalled; });
}

bool Facility::Stop() {
    FacilityState& s = *state_;
    // The exchange lets one of several concurrent callers through, so the thread is joined once;
    // the others get false.
    if (!s.running.exchange(false)) return false;
    ConsoleNotice("log: stopping, writing what is queued");
    {
        // Set under the mutex, so the change cannot fall between a waiting thread's test of the
        // flag and its sleep, where the notification would be lost.
        std::lock_guard lock(s.signalMutex);
        s.wakeWriter = true;
    }
    s.signalCv.notify_all();
    // The writer must have ended before the queue is released.
    s.writer.join();
    s.queue.Release();
    return true;
}

// Reads atomics only, so a disabled statement costs no lock. The threshold is inclusive: a logger
// at level 3 takes levels 3 and up and refuses 2.
bool Facility::IsWritable(int logger, int level) const {
    const FacilityState& s = *state_;
    if (!s.running.load(std::memory_order_relaxed)) return false;
    if (logger < 0 || logger >= s.count.load(std::memory_order_acquire)) return false;
    const LoggerSlot& slot = s.loggers[static_cast<std::size_t>(logger)];
    return slot.enable.load(std::memory_order_relaxed) &&
           level >= slot.level.load(std::memory_order_relaxed);
}

Record::Record(int logger, int level) : Record(Facility::Instance(), logger, level) {}

Record::Record(Facility& facility, int logger, int level)
    : owner_(facility), logger_(logger), level_(level) {
    const FacilityState& s = *facility.state_;
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(s.clock.now().time_since_epoch())
            .count();
    seconds_ = sinceEpoch / 1000;
    auto milliseconds = sinceEpoch % 1000;
    // Division truncates toward zero, so times before the epoch need a correction: -1 ms gives
    // second 0 and remainder -1, which becomes second -1 and 999 ms.
    if (milliseconds < 0) {
        milliseconds += 1000;
        --seconds_;
    }

    // One cache per thread serves all facilities, hence the test of the generation as well as the
    // second: another facility may have a different clock.
    thread_local SecondTextCache cache;
    if (cache.generation != s.generation || cache.seconds != seconds_) {
        FormatSecondText(s.clock.toLocal(seconds_), cache.text);
        cache.generation = s.generation;
        cache.seconds = seconds_;
    }
    thread_local const unsigned long threadId = platform::CurrentThreadId();
    // Sets length_ to the end of the head. Each later append starts at length_ and stores the new
    // end there, up to FinishLine in Submit.
    length_ = FormatLineHead(text_, kRecordCapacity, cache.text,
                             static_cast<unsigned>(milliseconds), threadId, level);
}

Record& Record::operator<<(std::string_view text) {
    // Every piece is escaped here, at the one entry all values pass, so no
    // caller has to know which of its values came from outside.
    length_ = AppendEscaped(text_, kRecordCapacity, length_, text);
    return *this;
}

// A null pointer adds nothing; building a string_view from it would be undefined.
Record& Record::operator<<(const char* text) {
    return *this << (text ? std::string_view(text) : std::string_view());
}

// Passing c_str() means that the text ends at its first zero character.
Record& Record::operator<<(const std::wstring& text) { return *this << text.c_str(); }

Record& Record::operator<<(const wchar_t* text) {
    if (text == nullptr) return *this;
    // A text the thread's code set cannot hold in two bytes a character (any
    // CJK text under UTF-8) is still shown, as UTF-8.
    std::optional<std::string> narrow = WideToAnsi(text);
    // If this conversion fails too, the record goes on without the text.
    if (!narrow) narrow = WideToUtf8(text);
    return narrow ? *this << *narrow : *this;
}

Record& Record::operator<<(const Lines& lines) {
    for (const std::string& text : lines.texts) {
        *this << text;
        // The break is added by AppendPiece and so bypasses the escaping each text goes through.
        // The last text gets one too.
        length_ = AppendPiece(text_, kRecordCapacity, length_, "\n");
    }
    return *this;
}

Record& Record::operator<<(long long value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so 24 are enough and ec
    // needs no test. to_chars writes no closing zero, so the length comes from end.
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
}

Record& Record::operator<<(unsigned long long value) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
}

// Only the first call counts; a second would finish the line again and queue it twice.
void Record::Submit(const char* file, int line) {
    if (submitted_) return;
    submitted_ = true;
    FacilityState& s = *owner_.state_;
    // Checked here as well because a Record can be built with any id, without asking IsWritable,
    // and the id indexes loggers below.
    if (logger_ < 0 || logger_ >= s.count.load(std::memory_order_acquire)) return;
    const bool fileline =
        s.loggers[static_cast<std::size_t>(logger_)].fileline.load(std::memory_order_relaxed);
    length_ = FinishLine(text_, kRecordCapacity, length_, file, line, fileline);
    s.queue.Push(logger_, level_, seconds_, std::string_view(text_, length_));
}

}  // namespace krnlog
