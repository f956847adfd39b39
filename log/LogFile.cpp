// Log files: naming, directory creation, roll-over and appending.
#include "log/LogFile.h"

#include <filesystem>
#include <system_error>

#include "platform/Files.h"

namespace krnlog {

namespace {

constexpr std::int64_t kDaySeconds = 86400;
constexpr std::uint64_t kSizeUnit = 1048576;
// Large writes make the drain fast; the writer flushes whenever it runs idle.
constexpr std::size_t kFileBuffer = 1 << 16;

}  // namespace

std::string ProcessBaseName(std::string_view executablePath) {
    const std::size_t slash = executablePath.find_last_of("\\/");
    std::string_view base =
        slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
    return base.empty() ? std::string("process") : std::string(base);
}

std::string LogFileName(std::string_view process, std::string_view name, const LocalTime& t,
                        unsigned index) {
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "_%04d%02d%02d%02d%02d_%03u.log", t.year, t.month, t.day,
                  t.hour, t.minute, index);
    std::string out;
    out.reserve(process.size() + name.size() + 24);
    out.append(process).append("_").append(name).append(stamp);
    return out;
}

std::string LogDirectory(const LoggerSettings& settings, const LocalTime& t) {
    std::string dir = settings.path;
    if (settings.monthdir) {
        char month[16];
        std::snprintf(month, sizeof month, "%04d_%02d/", t.year, t.month);
        dir += month;
    }
    return dir;
}

LogFile::LogFile(std::string process, Notice notice)
    : process_(std::move(process)), notice_(std::move(notice)) {}

bool LogFile::Open(const Clock& clock, const LoggerSettings& settings, std::int64_t seconds,
                   const LocalTime& local) {
    const std::string dir = LogDirectory(settings, local);
    const std::string path = dir + LogFileName(process_, settings.name, local, index_);
    if (!dir.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(dir, ec)) std::filesystem::create_directories(dir, ec);
    }
    // The process's name may be any the system allows: the file is opened by
    // its narrow path, not in the thread's code set.
    file_.reset(platform::OpenAppendFile(path));
    if (!file_) {
        const std::string frame(60, '!');
        notice_(frame + "\nlog: cannot open log file " + path + "\n" + frame);
        return false;
    }
    std::setvbuf(file_.get(), nullptr, _IOFBF, kFileBuffer);
    const long size = std::fseek(file_.get(), 0, SEEK_END) == 0 ? std::ftell(file_.get()) : -1;
    bytes_ = size < 0 ? 0 : static_cast<std::uint64_t>(size);
    dayStart_ = LocalDayStart(clock, seconds);
    hasDay_ = true;
    return true;
}

void LogFile::Write(const Clock& clock, const LoggerSettings& settings, std::int64_t seconds,
                    const LocalTime& local, std::string_view line) {
    if (failed_) return;
    if (hasDay_ && (seconds < dayStart_ || seconds >= dayStart_ + kDaySeconds)) {
        index_ = 0;
        hasDay_ = false;
        Close();
    } else if (file_ && bytes_ > settings.limitsize * kSizeUnit) {
        ++index_;
        Close();
    }
    if (!file_ && !Open(clock, settings, seconds, local)) {
        failed_ = true;
        return;
    }
    const std::size_t written = std::fwrite(line.data(), 1, line.size(), file_.get());
    // After a short write the next record reopens the file (append mode).
    if (written < line.size()) Close();
    bytes_ += line.size();
    dirty_ = file_ != nullptr;
}

void LogFile::Flush() {
    if (dirty_ && file_) std::fflush(file_.get());
    dirty_ = false;
}

void LogFile::Close() {
    file_.reset();
    dirty_ = false;
}

}  // namespace krnlog
