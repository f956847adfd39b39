// The configuration text of the logging facility and the level table.
#include "log/LogConfig.h"

#include <array>
#include <cctype>
#include <limits>

namespace krnlog {

namespace {

struct LevelWord {
    std::string_view word;
    int level;
};

constexpr std::array<std::string_view, 7> kTags = {"LOG_TRACE", "LOG_DEBUG", "LOG_INFO", "LOG_WARN",
                                                   "LOG_ERROR", "LOG_ALARM", "LOG_FATAL"};
constexpr std::array<LevelWord, 9> kLevelWords = {{{"trace", 0},
                                                   {"all", 0},
                                                   {"debug", 1},
                                                   {"info", 2},
                                                   {"warn", 3},
                                                   {"warning", 3},
                                                   {"error", 4},
                                                   {"alarm", 5},
                                                   {"fatal", 6}}};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool FlagValue(std::string_view value) { return !(EqualsNoCase(value, "false") || value == "0"); }

std::string SectionKey(std::string_view line) {
    while (!line.empty() && line.front() == '[') line.remove_prefix(1);
    while (!line.empty() && line.back() == ']') line.remove_suffix(1);
    line = Trim(line);
    if (EqualsNoCase(line, "main")) return "Main";
    return std::string(line);
}

void ApplyKey(LoggerSettings& s, std::string_view key, std::string_view value) {
    if (EqualsNoCase(key, "path")) {
        s.path = std::string(value);
    } else if (EqualsNoCase(key, "name")) {
        s.name = std::string(value);
    } else if (EqualsNoCase(key, "level")) {
        if (const auto level = LevelFromWord(value)) s.level = *level;
    } else if (EqualsNoCase(key, "display")) {
        s.display = FlagValue(value);
    } else if (EqualsNoCase(key, "outfile")) {
        s.outfile = FlagValue(value);
    } else if (EqualsNoCase(key, "monthdir")) {
        s.monthdir = FlagValue(value);
    } else if (EqualsNoCase(key, "limitsize")) {
        // The setting is unsigned: a negative number wraps as it would in C.
        s.limitsize = static_cast<std::uint32_t>(ParseConfigInteger(value));
    } else if (EqualsNoCase(key, "fileline")) {
        s.fileline = FlagValue(value);
    } else if (EqualsNoCase(key, "enable")) {
        s.enable = FlagValue(value);
    } else if (EqualsNoCase(key, "reserve")) {
        s.reserve = ParseConfigInteger(value);
    }
}

}  // namespace

LoggerSettings DefaultSettings(std::string key) {
    LoggerSettings s;
    s.name = key;
    s.key = std::move(key);
    return s;
}

std::string_view LevelTag(int level) {
    if (level < 0 || level >= static_cast<int>(kTags.size())) return "LOG_UNKNOWN";
    return kTags[static_cast<std::size_t>(level)];
}

std::optional<int> LevelFromWord(std::string_view word) {
    for (const LevelWord& w : kLevelWords) {
        if (EqualsNoCase(word, w.word)) return w.level;
    }
    return std::nullopt;
}

std::int64_t ParseConfigInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

ParsedConfig ParseConfig(std::string_view text) {
    ParsedConfig out;
    // An index, not a pointer: the vector grows while lines are read.
    std::size_t current = 0;
    bool inSection = false;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        const std::string_view raw =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() + 1 : end + 1;

        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            std::string key = SectionKey(line);
            inSection = true;
            current = out.sections.size();
            for (std::size_t i = 0; i < out.sections.size(); ++i) {
                if (out.sections[i].key == key) current = i;
            }
            if (current < out.sections.size()) {
                out.warnings.push_back("log config: section [" + key +
                                       "] appears again; its lines add to the first one");
            } else {
                out.sections.push_back(DefaultSettings(std::move(key)));
            }
            continue;
        }
        const std::size_t eq = line.find('=');
        const std::string_view key = Trim(line.substr(0, eq));
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view{} : Trim(line.substr(eq + 1));
        if (!inSection) {
            out.warnings.push_back("log config: line outside any section ignored: " +
                                   std::string(line));
            continue;
        }
        ApplyKey(out.sections[current], key, value);
    }
    return out;
}

}  // namespace krnlog
