// ParseCmdLine: the launcher's options --winid, --fromc and --tokenc, the word
// "uninstall", and the log lines of the reading (the token never in clear).
#include "app/CmdLine.h"

#include <cstring>

#include "app/CmdLineParser.h"
#include "log/Log.h"

namespace {

constexpr char kUninstallWord[] = "uninstall";
constexpr char kLogEmpty[] = "wszCmdline is empty ";
constexpr char kLogLine[] = "szCmdline:";
constexpr char kLogFailed[] = "ParseCmdLine:";
constexpr char kOptWinId[] = "winid";
constexpr char kOptFrom[] = "fromc";
constexpr char kOptToken[] = "tokenc";
constexpr char kTokenMask[] = "***";
// Shorter tokens show none of their characters.
constexpr std::size_t kTokenShowMin = 8;

void DefineLauncherOptions(CmdLineParser& parser) {
    parser.Define(kOptWinId, CmdLineParser::Type::Integer, false, "0");
    parser.Define(kOptFrom, CmdLineParser::Type::Text, false, "");
    parser.Define(kOptToken, CmdLineParser::Type::Text, false, "");
}

}  // namespace

std::string MaskToken(const std::string& token) {
    if (token.empty()) return {};
    std::string out = token.size() >= kTokenShowMin ? token.substr(0, 2) : std::string();
    out += kTokenMask;
    out += '(';
    out += std::to_string(token.size());
    out += ')';
    return out;
}

namespace {

std::string MaskTokenInCmdLine(const std::string& cmdline, const CmdLineParser& parser) {
    if (!parser.Tokens().empty()) {
        std::string out;
        std::size_t from = 0;
        // Spans come in line order: each option's value follows its name.
        for (const CmdLineParser::Span& span : parser.ValueSpans(kOptToken)) {
            out.append(cmdline, from, span.begin - from);
            out += MaskToken(cmdline.substr(span.begin, span.end - span.begin));
            from = span.end;
        }
        out.append(cmdline, from);
        return out;
    }
    // The line did not split: nothing after the option's name is trusted.
    const std::size_t at = cmdline.find(kOptToken);
    if (at == std::string::npos) return cmdline;
    const std::size_t keep = std::min(cmdline.size(), at + sizeof kOptToken);
    return cmdline.substr(0, keep) + kTokenMask;
}

// Writes every token as "\"token\"" on its own line, a token value masked.
void EchoTokens(const CmdLineParser& parser, std::ostream& echo) {
    std::vector<std::string> texts;
    for (const CmdLineToken& token : parser.Tokens()) texts.push_back(token.text);
    for (const CmdLineParser::Span& span : parser.ValueSpans(kOptToken)) {
        std::string& text = texts[span.token];
        text = text.substr(0, span.offset) + MaskToken(text.substr(span.offset));
    }
    // The console sees the tokens as the log would: a token cannot end its line.
    for (const std::string& text : texts) echo << '"' << krnlog::EscapeControlBytes(text) << "\"\n";
    echo.flush();
}

}  // namespace

std::string JoinArguments(int count, char** args) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ' ';
        for (const char* p = args[i]; *p != '\0'; ++p) {
            if (*p == '\\' || *p == '"' || *p == ' ') out += '\\';
            out += *p;
        }
    }
    // A space ends a token even when it is empty, but an empty last token is
    // dropped: one more space keeps a trailing empty argument.
    if (count > 0 && args[count - 1][0] == '\0') out += ' ';
    return out;
}

void HideTokenArguments(int count, char** args) {
    CmdLineParser parser;
    DefineLauncherOptions(parser);
    parser.Parse(JoinArguments(count, args), nullptr);
    // The joined line splits back into the arguments one for one, so a
    // value's token is its argument and its offset the same in both.
    for (const CmdLineParser::Span& span : parser.ValueSpans(kOptToken)) {
        if (span.token >= static_cast<std::size_t>(count)) continue;
        char* arg = args[span.token];
        const std::size_t length = std::strlen(arg);
        for (std::size_t i = span.offset; i < length; ++i) arg[i] = 'x';
    }
}

std::string MaskTokenInCmdLine(const std::string& cmdline) {
    CmdLineParser parser;
    DefineLauncherOptions(parser);
    parser.Parse(cmdline, nullptr);
    return MaskTokenInCmdLine(cmdline, parser);
}

std::string CmdLineLogLine::Joined() const {
    std::string out = text;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

std::optional<CmdLineValues> ReadCmdLine(const std::string& cmdline, std::ostream& echo,
                                         const std::function<void(const CmdLineLogLine&)>& log) {
    if (cmdline.empty()) {
        log({kLogEmpty, {}});
        return std::nullopt;
    }
    // The arguments arrive as bytes of the process's code set already: the
    // text is taken as it is, so no conversion can fail here.
    if (cmdline == kUninstallWord) return std::nullopt;

    CmdLineParser parser;
    DefineLauncherOptions(parser);
    const bool ok = parser.Parse(cmdline, nullptr);
    log({kLogLine + MaskTokenInCmdLine(cmdline, parser), {}});
    EchoTokens(parser, echo);
    if (!ok) {
        log({kLogFailed, parser.Errors()});
        return std::nullopt;
    }
    CmdLineValues values{parser.Integer(kOptWinId), parser.Text(kOptFrom), parser.Text(kOptToken)};
    log({"winid:" + std::to_string(values.winId) + ",From:" + values.from +
             ",token:" + MaskToken(values.token),
         {}});
    return values;
}
