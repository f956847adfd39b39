// Fuzzes the logging facility's configuration text: any text gives sections
// with sound settings, and the same text with other line ends, trailing
// comments or blank lines gives the same sections.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "log/LogConfig.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The empty test comes first because front() and back() are undefined on an empty view. Only the
// two ends count: "a b" passes, "a " does not.
bool Trimmed(std::string_view s) {
    return s.empty() || (!IsBlank(s.front()) && !IsBlank(s.back()));
}

// Each byte goes through unsigned char because std::tolower is undefined for negative values.
// "mAiN" matches; "main " has five characters and does not.
bool IsMainInAnyCase(std::string_view key) {
    if (key.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (std::tolower(static_cast<unsigned char>(key[i])) != "main"[i]) return false;
    }
    return true;
}

bool Same(const krnlog::LoggerSettings& a, const krnlog::LoggerSettings& b) {
    return a.key == b.key && a.name == b.name && a.path == b.path && a.level == b.level &&
           a.display == b.display && a.outfile == b.outfile && a.monthdir == b.monthdir &&
           a.limitsize == b.limitsize && a.fileline == b.fileline && a.enable == b.enable &&
           a.reserve == b.reserve;
}

// Sections are compared by position, so the same sections in another order count as different. The
// size test keeps b.sections[i] in range.
bool SameSections(const krnlog::ParsedConfig& a, const krnlog::ParsedConfig& b) {
    if (a.sections.size() != b.sections.size()) return false;
    for (std::size_t i = 0; i < a.sections.size(); ++i) {
        if (!Same(a.sections[i], b.sections[i])) return false;
    }
    return true;
}

// The result is built in a separate string, so inserted text is never searched again: replacing
// "\n" by "\r\n" handles each break once.
std::string Replace(std::string_view text, char from, std::string_view to) {
    std::string out;
    for (char c : text) {
        if (c == from) {
            out += to;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const krnlog::ParsedConfig parsed = krnlog::ParseConfig(text);

    for (std::size_t i = 0; i < parsed.sections.size(); ++i) {
        const krnlog::LoggerSettings& s = parsed.sections[i];
        Check(Trimmed(s.key) && Trimmed(s.name) && Trimmed(s.path), "keys and values are trimmed");
        Check(s.key.find_first_of("\r\n") == std::string::npos, "a key is one line");
        Check(s.key == "Main" || !IsMainInAnyCase(s.key), "main in any case is Main");
        Check(s.level >= 0 && s.level <= 6, "level in range");
        // Each section is compared with the earlier ones only, which covers every pair once.
        for (std::size_t j = 0; j < i; ++j) {
            Check(parsed.sections[j].key != s.key, "one section per key");
        }
    }

    // Line ends are interchangeable, and comments and blank lines count for nothing.
    Check(SameSections(parsed, krnlog::ParseConfig(Replace(text, '\n', "\r\n"))), "CRLF line ends");
    // The leading breaks end a last line that the input left open; otherwise the comment would
    // become part of it. The "=" makes the comment look like a setting if "#" is not honoured.
    Check(SameSections(parsed, krnlog::ParseConfig(std::string(text) + "\n\n  # note = 1\n")),
          "trailing comment");
    // A parser that missed the "#" would open a section here. The final break lets the input start
    // on its own line.
    Check(SameSections(parsed, krnlog::ParseConfig("\n \t\n# [other]\n" + std::string(text))),
          "leading comment");
    return 0;
}
