// Fuzzes the launcher's command line: reading any line ends in values or one
// failure line, the token is never shown in clear (log or echo), joining any
// arguments gives a line that splits back into exactly those arguments, and
// hiding the token in them overwrites the token's bytes and nothing else.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "app/CmdLine.h"
#include "app/CmdLineParser.h"
#include "log/Log.h"

namespace {

// The fixed words of the log lines: a token may spell one of them.
constexpr char kFixedTexts[] =
    "szCmdline:|ParseCmdLine:|winid:|,From:|,token:|unexpected occurrence of '\\' at end of "
    "string|quote is not closed|argument number must be longer than 0|undefined option: --|option "
    "needs value: --|option value is invalid: --|undefined short option: -|need option: --";

// The log shows a token as its length and, from eight characters on, its
// first two characters. Checked for tokens of letters and digits, which no
// mask or option syntax can spell: the rest of such a token may stand in a
// log line only where the line holds it elsewhere (raw or escaped), or
// where a fixed word or the source tag spells it.
void CheckTokenMasked(const std::string& line, const std::vector<std::string>& shown,
                      const std::string& from) {
    CmdLineParser parser;
    parser.Define("winid", CmdLineParser::Type::Integer, false, "0");
    parser.Define("fromc", CmdLineParser::Type::Text, false, "");
    parser.Define("tokenc", CmdLineParser::Type::Text, false, "");
    parser.Parse(line, nullptr);
    const std::string token = parser.Text("tokenc");
    if (token.size() < 8) return;
    for (char c : token) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return;
    }
    const std::vector<CmdLineParser::Span> spans = parser.ValueSpans("tokenc");
    std::string elsewhere = line;
    for (const CmdLineParser::Span& span : spans) {
        for (std::size_t i = span.begin; i < span.end && i < elsewhere.size(); ++i) {
            elsewhere[i] = '\x01';
        }
    }
    for (const CmdLineToken& piece : SplitCmdLine(line).tokens) {
        bool holdsValue = false;
        for (const CmdLineParser::Span& span : spans) {
            holdsValue = holdsValue || (span.begin >= piece.begin && span.end <= piece.end);
        }
        // Another argument is shown raw in the logged line and escaped in the
        // echo; an escape such as "\x1c" may itself spell a token's letters.
        if (!holdsValue) elsewhere += '\x01' + krnlog::EscapeControlBytes(piece.text);
        elsewhere += '\x01' + (holdsValue ? std::string("--tokenc") : piece.text);
    }
    elsewhere += '\x01' + from + '\x01' + kFixedTexts;
    const std::string hidden = token.substr(2);
    if (elsewhere.find(hidden) != std::string::npos) return;
    for (const std::string& text : shown) {
        Check(text.find(hidden) == std::string::npos, "the token is shown in clear");
    }
}

void CheckReadCmdLine(const std::string& line) {
    std::ostringstream echo;
    std::vector<std::string> log;
    const auto values = ReadCmdLine(
        line, echo, [&log](const CmdLineLogLine& entry) { log.push_back(entry.Joined()); });
    if (line.empty() || line == "uninstall") {
        Check(!values, "no values for an empty line or the lone word");
        return;
    }
    Check(!log.empty() && log[0].rfind("szCmdline:", 0) == 0, "the line is logged first");
    Check(log.size() == 2, "one line for the result");
    const bool failed = log[1].rfind("ParseCmdLine:", 0) == 0;
    Check(failed == !values.has_value(), "values exactly when nothing failed");
    if (values) {
        Check(log[1].rfind(
                  "winid:" + std::to_string(values->winId) + ",From:" + values->from + ",token:",
                  0) == 0,
              "the success line carries the values");
    }
    // The echo of the tokens on standard output shows the token masked too.
    std::vector<std::string> shown = log;
    shown.push_back(echo.str());
    CheckTokenMasked(line, shown, values ? values->from : std::string());
}

// Hiding the token in the arguments `line` joins: each value of --tokenc
// becomes as many "x", every other byte of every argument stays.
void CheckTokenHidden(const std::string& line, const std::vector<std::string>& args) {
    CmdLineParser parser;
    parser.Define("winid", CmdLineParser::Type::Integer, false, "0");
    parser.Define("fromc", CmdLineParser::Type::Text, false, "");
    parser.Define("tokenc", CmdLineParser::Type::Text, false, "");
    parser.Parse(line, nullptr);
    std::vector<std::string> expected = args;
    for (const CmdLineParser::Span& span : parser.ValueSpans("tokenc")) {
        std::string& arg = expected[span.token];
        arg.replace(span.offset, std::string::npos, arg.size() - span.offset, 'x');
    }
    std::vector<std::string> hidden = args;
    std::vector<char*> argv;
    for (std::string& arg : hidden) argv.push_back(arg.data());
    HideTokenArguments(static_cast<int>(argv.size()), argv.data());
    for (std::size_t i = 0; i < args.size(); ++i) {
        Check(std::string(argv[i]) == expected[i], "only the token's bytes are overwritten");
    }
}

void CheckJoinSplits(const std::string& bytes) {
    // Arguments are the pieces between zero bytes (arguments never hold one).
    std::vector<std::string> args;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = bytes.find('\0', at);
        args.push_back(bytes.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    const std::string line = JoinArguments(static_cast<int>(argv.size()), argv.data());
    const CmdLineSplit split = SplitCmdLine(line);
    Check(!split.error, "a joined line splits");
    Check(split.tokens.size() == args.size(), "as many tokens as arguments");
    for (std::size_t i = 0; i < args.size(); ++i) {
        Check(split.tokens[i].text == args[i], "each argument comes back");
    }
    CheckTokenHidden(line, args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckReadCmdLine(bytes.substr(0, bytes.find('\0')));
    CheckJoinSplits(bytes);
    return 0;
}
