// The command-line parser used by ParseCmdLine.
#include "app/CmdLineParser.h"

#include <cctype>
#include <limits>

namespace {

constexpr char kErrTrailingBackslash[] = "unexpected occurrence of '\\' at end of string";
constexpr char kErrOpenQuote[] = "quote is not closed";
constexpr char kErrNoArguments[] = "argument number must be longer than 0";
constexpr char kErrUndefined[] = "undefined option: --";
constexpr char kErrNeedsValue[] = "option needs value: --";
constexpr char kErrInvalid[] = "option value is invalid: --";
constexpr char kErrShort[] = "undefined short option: -";
constexpr char kErrMissing[] = "need option: --";

// The characters of `token` from `first` on, as a range of the line: quotes
// around them stay outside it.
CmdLineParser::Span ValueSpan(const std::vector<CmdLineToken>& tokens, std::size_t index,
                              std::size_t first) {
    const CmdLineToken& token = tokens[index];
    // An empty value has no character to point at, so its span is the empty range where it would
    // start: for `--tokenc=` at the start of the line, first is 9 and source[8] + 1 gives 9.
    if (first >= token.text.size()) {
        const std::size_t at = first == 0 ? token.begin : token.source[first - 1] + 1;
        return {at, at, index, first};
    }
    // Both ends come from the value's own characters: `--tokenc="ab"` gives 10 to 12, between the
    // quotes.
    return {token.source[first], token.source.back() + 1, index, first};
}

}  // namespace

CmdLineSplit SplitCmdLine(const std::string& line) {
    CmdLineSplit out;
    CmdLineToken current;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Each unquoted space ends a token, even an empty one: `a  b` with two spaces gives "a",
        // "" and "b".
        if (c == ' ' && !quoted) {
            current.end = i;
            out.tokens.push_back(std::move(current));
            current = CmdLineToken{};
            current.begin = i + 1;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\') {
            if (i + 1 == line.size()) {
                out.error = kErrTrailingBackslash;
                return out;
            }
            ++i;
            current.text += line[i];
            current.source.push_back(i);
        } else {
            current.text += c;
            current.source.push_back(i);
        }
    }
    if (quoted) {
        out.error = kErrOpenQuote;
        return out;
    }
    current.end = line.size();
    // An empty last token is dropped, quoted or not: `a ""` gives one token.
    if (!current.text.empty()) out.tokens.push_back(std::move(current));
    if (out.tokens.empty()) out.error = kErrNoArguments;
    return out;
}

std::optional<std::int32_t> ParseWholeInt32(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digitsStart = i;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // One past the maximum is let through because a minus sign still makes it the minimum,
        // -2147483648; unsigned, it fails the range check below. Stopping here also keeps a long
        // run of digits from overflowing the 64-bit value.
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1)
            return std::nullopt;
    }
    // Refuses text without digits, such as "-", and text with anything after them, such as "12 ".
    if (i == digitsStart || i != text.size()) return std::nullopt;
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

void CmdLineParser::Define(const std::string& name, Type type, bool required,
                           const std::string& fallback) {
    Option& option = options_[name];
    option.type = type;
    option.required = required;
    option.fallback = fallback;
}

void CmdLineParser::TakeValue(const std::string& name, Option& option, const std::string& value,
                              Span span) {
    // Recorded before the check, so that ValueSpans covers refused values too. A repeated option
    // adds a span each time, while `given` keeps the last accepted value.
    option.spans.push_back(span);
    if (option.type == Type::Integer && !ParseWholeInt32(value)) {
        errors_.push_back(kErrInvalid + name + "=" + value);
        return;
    }
    option.given = value;
}

void CmdLineParser::Interpret() {
    const std::vector<CmdLineToken>& tokens = tokens_;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const CmdLineToken& token = tokens[i];
        const std::string& text = token.text;
        if (text.rfind("--", 0) == 0) {
            const std::size_t eq = text.find('=');
            // Without "=" the count is npos, which takes the rest; in `--winid=5` eq is 7, so 5
            // characters give "winid".
            const std::string name = text.substr(2, eq == std::string::npos ? eq : eq - 2);
            const auto it = options_.find(name);
            if (it == options_.end()) {
                errors_.push_back(kErrUndefined + name);
            } else if (eq != std::string::npos) {
                TakeValue(name, it->second, text.substr(eq + 1), ValueSpan(tokens, i, eq + 1));
            } else if (i + 1 == tokens.size()) {
                errors_.push_back(kErrNeedsValue + name);
            } else {
                // The next token is the value whatever it looks like: `--winid -5` reads -5, and
                // `--fromc --tokenc` makes "--tokenc" the value. Stepping over it keeps it from
                // being read as an option.
                ++i;
                TakeValue(name, it->second, tokens[i].text, ValueSpan(tokens, i, 0));
            }
        } else if (text.size() > 1 && text[0] == '-') {
            for (std::size_t k = 1; k < text.size(); ++k)
                errors_.push_back(kErrShort + text.substr(k, 1));
        }
        // Anything else, a lone "-" included, is ignored.
    }
}

bool CmdLineParser::Parse(const std::string& line, std::ostream* echo) {
    // The definitions stay and only the results of the previous parse go, so one parser can read
    // several lines.
    errors_.clear();
    tokens_.clear();
    for (auto& [name, option] : options_) {
        option.given.reset();
        option.spans.clear();
    }
    CmdLineSplit split = SplitCmdLine(line);
    // On this way out tokens_ stays empty and Interpret does not run, so no option has spans.
    if (split.error) {
        errors_.push_back(*split.error);
        return false;
    }
    tokens_ = std::move(split.tokens);
    if (echo != nullptr) {
        for (const CmdLineToken& token : tokens_) *echo << '"' << token.text << "\"\n";
        echo->flush();
    }
    Interpret();
    for (const auto& [name, option] : options_) {
        // A required option whose only value was refused gets this message as well, since `given`
        // stayed empty.
        if (option.required && !option.given) errors_.push_back(kErrMissing + name);
    }
    return errors_.empty();
}

std::string CmdLineParser::Text(const std::string& name) const {
    const auto it = options_.find(name);
    if (it == options_.end()) return {};
    return it->second.given.value_or(it->second.fallback);
}

std::int32_t CmdLineParser::Integer(const std::string& name) const {
    // A value given to an Integer option already passed this check in TakeValue; 0 covers an
    // unknown name or other text that is no whole number.
    return ParseWholeInt32(Text(name)).value_or(0);
}

std::vector<CmdLineParser::Span> CmdLineParser::ValueSpans(const std::string& name) const {
    const auto it = options_.find(name);
    return it == options_.end() ? std::vector<Span>{} : it->second.spans;
}
