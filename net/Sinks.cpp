// The sinks of a transfer's body.
#include "net/Sinks.h"

#include <algorithm>

#include "platform/Files.h"

namespace {

// Measured on loopback into ext4 (bench/download_bench.py): with a 512 KiB
// receive buffer, a 256 KiB stdio buffer needs clearly less time and CPU than
// the curl tool. A 1 MiB stdio buffer was slower than the defaults there,
// likely because it no longer stays in the core's cache between the two copies.
constexpr std::size_t kFileBufferBytes = 256 * 1024;

}  // namespace

MemorySink::MemorySink(std::string& body, std::size_t limit)
    : m_body(body), m_end(body.size() + limit) {}

bool MemorySink::Write(const char* data, std::size_t size) {
    if (size > m_end - m_body.size()) {
        m_overLimit = true;
        return false;
    }
    m_body.append(data, size);
    return true;
}

StreamSink::~StreamSink() {
    const std::string rest = m_escaper.Finish();
    std::fwrite(rest.data(), 1, rest.size(), m_stream);
}

bool StreamSink::Write(const char* data, std::size_t size) {
    const std::size_t taken = std::min(size, m_left);
    m_left -= taken;
    const std::string text = m_escaper.Feed(std::string_view(data, taken));
    return std::fwrite(text.data(), 1, text.size(), m_stream) == text.size() && taken == size;
}

FileSink::FileSink(std::string path)
    : m_path(std::move(path)), m_buffer(new char[kFileBufferBytes]) {}

FileSink::~FileSink() {
    if (m_file) std::fclose(m_file);
}

bool FileSink::Open(std::uint64_t keep, Digest* hash) {
    // Never through a link, never into a file the launcher did not make: a
    // link planted at the package's name would have the download write over
    // whatever it names.
    bool existing = false;
    m_file = platform::OpenOwnFile(m_path, keep > 0, existing);
    if (!m_file) return false;
    // The C library ignores the size unless it is handed the buffer itself.
    std::setvbuf(m_file, m_buffer.get(), _IOFBF, kFileBufferBytes);
    if (!existing) return true;
    // The kept part is read once, before the rest arrives; if it cannot be
    // read the download starts over.
    if ((!hash || hash->UpdateFromFile(m_file, keep)) &&
        std::fseek(m_file, static_cast<long>(keep), SEEK_SET) == 0) {
        m_kept = keep;
        return true;
    }
    if (hash) hash->Reset();
    return platform::EmptyOpenFile(m_file);
}

bool FileSink::Write(const char* data, std::size_t size) {
    return std::fwrite(data, 1, size, m_file) == size;
}

bool FileSink::Restart() {
    m_kept = 0;
    return platform::EmptyOpenFile(m_file);
}

bool FileSink::Close() {
    std::FILE* file = m_file;
    m_file = nullptr;
    return file && std::fclose(file) == 0;
}

bool DigestSink::Write(const char* data, std::size_t size) {
    m_digest.Update(data, size);
    return true;  // a failed digest shows as an empty one at the end
}

bool DigestSink::Restart() {
    m_digest.Reset();
    return true;
}

CheckSink::CheckSink(Sink& next, std::optional<std::uint64_t> size, std::uint64_t kept)
    : m_next(next), m_size(size), m_count(kept) {}

bool CheckSink::Write(const char* data, std::size_t size) {
    if (m_size && size > *m_size - m_count) {
        m_overSize = true;  // more than promised: no need to take the rest
        return false;
    }
    if (!m_next.Write(data, size)) return false;
    m_count += size;
    return true;
}

bool CheckSink::Restart() {
    m_count = 0;
    return m_next.Restart();
}
