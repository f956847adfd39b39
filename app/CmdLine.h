// The launcher's command line: the joining of the process arguments into the
// one text it parses, and the reading of that text into its three values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Joins arguments with single spaces, each escaped so that the command-line
// splitting rules give it back exactly. No arguments gives the empty text.
std::string JoinArguments(int count, char** args);

// Overwrites every value of --tokenc among `args` (the arguments JoinArguments
// was given) with "x" of the same length, so that the process list no longer
// shows the token. Call once the joined line has been kept.
void HideTokenArguments(int count, char** args);

struct CmdLineValues {
    std::int32_t winId = 0;
    std::string from;
    std::string token;
};

// One log line of the reading: `text`, then each of `lines` with a line feed
// after it (the "ParseCmdLine:" line, one error message a line). The texts are
// outside values, escaped when logged; the line feeds are the launcher's own.
struct CmdLineLogLine {
    std::string text;
    std::vector<std::string> lines;
    // The message as it reads, line feeds in place.
    std::string Joined() const;
};

// Reads the launcher's command line: every log line goes to `log` (the token
// masked), the tokens of a split line to `echo`. The values come back only
// when the whole line parsed; nothing is returned for the lone "uninstall".
std::optional<CmdLineValues> ReadCmdLine(const std::string& cmdline, std::ostream& echo,
                                         const std::function<void(const CmdLineLogLine&)>& log);

// The token as the log shows it: its length, and its first two characters
// when it has at least eight ("ab***(32)", "***(5)"); empty stays empty.
std::string MaskToken(const std::string& token);

// `cmdline` with every value of --tokenc replaced by its mask. A line that
// does not split is cut after its first "tokenc" instead.
std::string MaskTokenInCmdLine(const std::string& cmdline);
