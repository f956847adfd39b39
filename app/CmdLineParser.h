// A small command-line parser: options defined by name, one text split into
// tokens (spaces, double quotes, backslash escapes) and interpreted, errors
// collected as messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// One token of a split command line, with where its characters came from so
// that a value can be found again in the original text.
struct CmdLineToken {
    std::string text;
    std::vector<std::size_t> source;  // offset in the line of each character of text
    std::size_t begin = 0;            // the token's raw extent in the line
    std::size_t end = 0;
};

struct CmdLineSplit {
    std::vector<CmdLineToken> tokens;
    std::optional<std::string> error;
};

// Splits at spaces outside quotes; a double quote toggles quoting, a backslash
// takes the next character literally.
CmdLineSplit SplitCmdLine(const std::string& line);

class CmdLineParser {
public:
    enum class Type { Integer, Text };

    // Where an option's value stood: a range of the parsed line, and the
    // token holding it with the value's first character in that token.
    struct Span {
        std::size_t begin;
        std::size_t end;
        std::size_t token;
        std::size_t offset;
    };

    void Define(const std::string& name, Type type, bool required, const std::string& fallback);

    // Splits and interprets `line`. After a successful split every token is
    // written to `echo` (when given) as "\"token\"\n". True when no error.
    bool Parse(const std::string& line, std::ostream* echo);

    // The given value of an option or its default.
    std::string Text(const std::string& name) const;
    std::int32_t Integer(const std::string& name) const;

    const std::vector<std::string>& Errors() const { return errors_; }
    // The tokens of the last parse (none when the line did not split).
    const std::vector<CmdLineToken>& Tokens() const { return tokens_; }
    // Where the values of `name` stood in the parsed line (empty when the
    // line did not split).
    std::vector<Span> ValueSpans(const std::string& name) const;

private:
    struct Option {
        Type type = Type::Text;
        bool required = false;
        std::string fallback;
        std::optional<std::string> given;
        std::vector<Span> spans;
    };

    void TakeValue(const std::string& name, Option& option, const std::string& value, Span span);
    void Interpret();

    std::map<std::string, Option> options_;
    std::vector<std::string> errors_;
    std::vector<CmdLineToken> tokens_;
};

// A whole signed 32-bit decimal: optional leading white space, an optional
// sign, digits, nothing after.
std::optional<std::int32_t> ParseWholeInt32(const std::string& text);
