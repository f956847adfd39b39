// The text of one log line: its head (local time, thread, tag), the message
// pieces cut at the record's end, and its tail (optional file:line, CR LF).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "log/LogClock.h"

namespace krnlog {

// The longest line body; CR LF always fit after it.
inline constexpr std::size_t kMaxLineBody = 8189;

// "YYYY-MM-DD HH:MM:SS" (19 characters) into `out`.
void FormatSecondText(const LocalTime& local, char* out);
inline constexpr std::size_t kSecondTextLength = 19;

// Writes "<second text>.mmm [tid] TAG " at the start of `buf` (capacity
// `capacity`); returns its length.
std::size_t FormatLineHead(char* buf, std::size_t capacity, const char* secondText,
                           unsigned milliseconds, unsigned long threadId, int level);

// Appends `piece`, cut at the buffer's end; returns the new length. One byte
// stays free, as for a terminator.
std::size_t AppendPiece(char* buf, std::size_t capacity, std::size_t length,
                        std::string_view piece);

// How many bytes at the start of `text` are written escaped: 1 for a byte
// below 0x20 and 0x7F; for a UTF-8 character that some readers take as a line
// end or a terminal control, its length (2 for the C1 controls U+0080 to
// U+009F, U+0085 among them; 3 for U+2028 and U+2029); 0 for anything else.
std::size_t EscapedUnitLength(std::string_view text);

// Appends `piece` as AppendPiece does, with every byte of an escaped unit
// (EscapedUnitLength) written as "\xHH" (two lower-case hex digits), so no
// value can end the line or start a forged one.
std::size_t AppendEscaped(char* buf, std::size_t capacity, std::size_t length,
                          std::string_view piece);

// Adds " file:line" when `fileline` is on, cuts the body to kMaxLineBody and
// ends the line with CR LF; returns the line's length.
std::size_t FinishLine(char* buf, std::size_t capacity, std::size_t length, const char* file,
                       int line, bool fileline);

// `text` with every byte below 0x20 and 0x7F, and every byte of a C1 control
// (U+0080 to U+009F) or of U+2028 and U+2029 in UTF-8, written as "\xHH", as
// every log piece is: for outside values that go to the console without
// passing the facility. Other text (UTF-8, GB18030) stays as it is.
std::string EscapeControlBytes(std::string_view text);

// EscapeControlBytes for a text that arrives in pieces (a server's answer):
// a character split between two pieces is escaped all the same.
class ControlByteEscaper {
public:
    // The escaped text of what has come so far, less the last bytes when
    // they may begin an escaped character.
    std::string Feed(std::string_view piece);
    // The escaped rest.
    std::string Finish();

private:
    std::string pending_;
};

// The part of a source file name after its last "\" or "/".
std::string_view SourceBaseName(std::string_view file);

}  // namespace krnlog
