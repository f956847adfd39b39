// The places a transfer's body goes: memory (bounded), a stream, a file, and
// the package check that sits in front of the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "log/Log.h"
#include "net/Digest.h"
#include "net/Transfer.h"

// The body appended to a string, bounded: a server that sends without end
// must not take the launcher's memory with it.
class MemorySink final : public Sink {
public:
    // `body` may hold text already; it grows by at most `limit` bytes.
    MemorySink(std::string& body, std::size_t limit);
    bool Write(const char* data, std::size_t size) override;
    // True once a block would have passed the limit; the body stops before it.
    bool OverLimit() const { return m_overLimit; }

private:
    std::string& m_body;
    std::size_t m_end;
    bool m_overLimit = false;
};

// The body written to a stream the caller owns (the report's answer to
// stdout), escaped as a log value is: a server's answer cannot end a line,
// move the cursor or retitle the terminal.
class StreamSink final : public Sink {
public:
    // At most `limit` bytes of the body are written; the transfer ends there.
    StreamSink(std::FILE* stream, std::size_t limit) : m_stream(stream), m_left(limit) {}
    // Writes what the last block held back.
    ~StreamSink() override;
    StreamSink(const StreamSink&) = delete;
    StreamSink& operator=(const StreamSink&) = delete;
    // False once the limit is reached: the rest of the body is dropped.
    bool Write(const char* data, std::size_t size) override;

private:
    std::FILE* m_stream;
    std::size_t m_left;
    krnlog::ControlByteEscaper m_escaper;
};

// The body written to a file through a 256 KiB stdio buffer.
class FileSink final : public Sink {
public:
    explicit FileSink(std::string path);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Opens the file empty (`keep` 0), or keeps its first `keep` bytes, feeds
    // them to `hash` once and writes after them. A kept part that cannot be
    // read, or that is not a regular file of this user with one name, is
    // dropped: the file starts empty and the hash afresh. No link is ever
    // followed (platform::OpenOwnFile). False when the file cannot be opened.
    bool Open(std::uint64_t keep, Digest* hash);
    // The bytes kept by Open.
    std::uint64_t Kept() const { return m_kept; }
    bool Write(const char* data, std::size_t size) override;
    // Empties the file.
    bool Restart() override;
    // Writes the last buffered bytes and closes the file; false when they did
    // not all reach it.
    bool Close();

private:
    std::string m_path;
    std::unique_ptr<char[]> m_buffer;  // outlives every write to m_file
    std::FILE* m_file = nullptr;
    std::uint64_t m_kept = 0;
};

// The body added to a digest (the package's SHA-256); a restart starts it afresh.
class DigestSink final : public Sink {
public:
    explicit DigestSink(Digest& digest) : m_digest(digest) {}
    bool Write(const char* data, std::size_t size) override;
    bool Restart() override;

private:
    Digest& m_digest;
};

// What the download configuration promises about the package's size, checked
// while the bytes pass on to the next sink (the file and the digest, which
// need no second read of the file).
class CheckSink final : public Sink {
public:
    // `kept` bytes are in `next` already.
    CheckSink(Sink& next, std::optional<std::uint64_t> size, std::uint64_t kept);
    // A block that would pass the promised size stops the transfer at once.
    bool Write(const char* data, std::size_t size) override;
    bool Restart() override;

    std::uint64_t Count() const { return m_count; }
    // True once more bytes came than promised.
    bool OverSize() const { return m_overSize; }

private:
    Sink& m_next;
    std::optional<std::uint64_t> m_size;
    std::uint64_t m_count;
    bool m_overSize = false;
};
