// Logger settings and the configuration text that sets them: sections
// ("[key]") of "key = value" lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/LogLevel.h"

namespace krnlog {

inline constexpr int kMaxLoggers = 20;

struct LoggerSettings {
    std::string key;
    std::string name;
    std::string path = "./log/";
    int level = kDebug;
    bool display = true;
    bool outfile = true;
    bool monthdir = false;
    std::uint32_t limitsize = 100;  // units of 1,048,576 bytes
    bool fileline = true;
    bool enable = true;
    std::int64_t reserve = 0;
};

// Defaults of a logger whose key (and name) is `key`.
LoggerSettings DefaultSettings(std::string key);

// "LOG_INFO" and so on; "LOG_UNKNOWN" outside 0 to 6.
std::string_view LevelTag(int level);
// Level of a configuration word, matched without regard to case.
std::optional<int> LevelFromWord(std::string_view word);

// Signed decimal: leading blanks and a sign allowed, stops at the first
// non-digit, no digits gives 0; saturates at the 64-bit range.
std::int64_t ParseConfigInteger(std::string_view text);

struct ParsedConfig {
    std::vector<LoggerSettings> sections;  // in the order they first appear
    std::vector<std::string> warnings;
};

ParsedConfig ParseConfig(std::string_view text);

}  // namespace krnlog
