// Formatting of log lines into a record's fixed buffer.
#include "log/LogLine.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "log/LogConfig.h"

namespace krnlog {

namespace {

// Writes `value` zero-padded to `width` digits.
char* PutDigits(char* out, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

unsigned char ByteAt(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]);
}

// "\xHH" for the byte `c`.
std::string_view EscapeOf(char c, char (&out)[4]) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    out[0] = '\\';
    out[1] = 'x';
    out[2] = kHex[byte >> 4];
    out[3] = kHex[byte & 0xf];
    return std::string_view(out, sizeof out);
}

}  // namespace

std::size_t EscapedUnitLength(std::string_view text) {
    if (text.empty()) return 0;
    const unsigned char lead = ByteAt(text, 0);
    if (lead < 0x20 || lead == 0x7f) return 1;
    if (lead == 0xc2 && text.size() >= 2 && ByteAt(text, 1) >= 0x80 && ByteAt(text, 1) <= 0x9f) {
        return 2;
    }
    if (lead == 0xe2 && text.size() >= 3 && ByteAt(text, 1) == 0x80 &&
        (ByteAt(text, 2) == 0xa8 || ByteAt(text, 2) == 0xa9)) {
        return 3;
    }
    return 0;
}

void FormatSecondText(const LocalTime& t, char* out) {
    out = PutDigits(out, static_cast<unsigned>(t.year), 4);
    *out++ = '-';
    out = PutDigits(out, static_cast<unsigned>(t.month), 2);
    *out++ = '-';
    out = PutDigits(out, static_cast<unsigned>(t.day), 2);
    *out++ = ' ';
    out = PutDigits(out, static_cast<unsigned>(t.hour), 2);
    *out++ = ':';
    out = PutDigits(out, static_cast<unsigned>(t.minute), 2);
    *out++ = ':';
    PutDigits(out, static_cast<unsigned>(t.second), 2);
}

std::size_t FormatLineHead(char* buf, std::size_t capacity, const char* secondText,
                           unsigned milliseconds, unsigned long threadId, int level) {
    char head[64];
    char* out = head;
    std::memcpy(out, secondText, kSecondTextLength);
    out += kSecondTextLength;
    *out++ = '.';
    out = PutDigits(out, milliseconds % 1000, 3);
    *out++ = ' ';
    *out++ = '[';
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, threadId);
    const auto count = static_cast<std::size_t>(end - digits);
    for (std::size_t i = count; i < 4; ++i) *out++ = '0';
    std::memcpy(out, digits, count);
    out += count;
    *out++ = ']';
    *out++ = ' ';
    const std::string_view tag = LevelTag(level);
    std::memcpy(out, tag.data(), tag.size());
    out += tag.size();
    *out++ = ' ';
    return AppendPiece(buf, capacity, 0,
                       std::string_view(head, static_cast<std::size_t>(out - head)));
}

std::size_t AppendPiece(char* buf, std::size_t capacity, std::size_t length,
                        std::string_view piece) {
    if (capacity == 0 || length + 1 >= capacity) return length;
    const std::size_t n = std::min(piece.size(), capacity - 1 - length);
    std::memcpy(buf + length, piece.data(), n);
    return length + n;
}

std::size_t AppendEscaped(char* buf, std::size_t capacity, std::size_t length,
                          std::string_view piece) {
    while (!piece.empty() && length + 1 < capacity) {
        // The longest run of bytes that need no escape goes in at once.
        std::size_t plain = 0;
        while (plain < piece.size() && EscapedUnitLength(piece.substr(plain)) == 0) ++plain;
        length = AppendPiece(buf, capacity, length, piece.substr(0, plain));
        piece.remove_prefix(plain);
        // Every byte of an escaped character is written as its own escape.
        for (std::size_t n = EscapedUnitLength(piece); n > 0; --n) {
            char escape[4];
            length = AppendPiece(buf, capacity, length, EscapeOf(piece.front(), escape));
            piece.remove_prefix(1);
        }
    }
    return length;
}

std::string EscapeControlBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t n = EscapedUnitLength(text);
        if (n == 0) {
            out += text.front();
            text.remove_prefix(1);
        }
        for (std::size_t i = 0; i < n; ++i) {
            char escape[4];
            out += EscapeOf(text.front(), escape);
            text.remove_prefix(1);
        }
    }
    return out;
}

std::string ControlByteEscaper::Feed(std::string_view piece) {
    pending_.append(piece);
    // A lead byte at the end may begin a character that the next piece ends.
    std::size_t keep = 0;
    const std::size_t size = pending_.size();
    if (size >= 1 && (ByteAt(pending_, size - 1) == 0xc2 || ByteAt(pending_, size - 1) == 0xe2)) {
        keep = 1;
    } else if (size >= 2 && ByteAt(pending_, size - 2) == 0xe2 &&
               ByteAt(pending_, size - 1) == 0x80) {
        keep = 2;
    }
    std::string out = EscapeControlBytes(std::string_view(pending_).substr(0, size - keep));
    pending_.erase(0, size - keep);
    return out;
}

std::string ControlByteEscaper::Finish() {
    std::string out = EscapeControlBytes(pending_);
    pending_.clear();
    return out;
}

std::string_view SourceBaseName(std::string_view file) {
    const std::size_t slash = file.find_last_of("\\/");
    return slash == std::string_view::npos ? file : file.substr(slash + 1);
}

std::size_t FinishLine(char* buf, std::size_t capacity, std::size_t length, const char* file,
                       int line, bool fileline) {
    if (fileline) {
        char number[16];
        const auto [end, ec] = std::to_chars(number, number + sizeof number, line);
        length = AppendPiece(buf, capacity, length, " ");
        length = AppendPiece(buf, capacity, length, SourceBaseName(file ? file : ""));
        length = AppendPiece(buf, capacity, length, ":");
        length = AppendPiece(buf, capacity, length,
                             std::string_view(number, static_cast<std::size_t>(end - number)));
    }
    length = std::min({length, kMaxLineBody, capacity >= 2 ? capacity - 2 : 0});
    buf[length++] = '\r';
    buf[length++] = '\n';
    return length;
}

}  // namespace krnlog
