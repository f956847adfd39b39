// The body's outputs on their own threads: one producer (the transfer), one
// reader per output, each with its own position in a ring of blocks.
#include "net/ParallelSink.h"

#include <algorithm>
#include <cstring>
#include <system_error>

ParallelSink::ParallelSink(std::vector<Sink*> outputs, std::size_t blockBytes, std::size_t blocks)
    : m_outputs(std::move(outputs)),
      m_blockBytes(blockBytes),
      m_ring(blocks),
      m_taken(m_outputs.size(), 0) {
    for (Block& block : m_ring) block.data.reset(new char[blockBytes]);
    try {
        for (std::size_t i = 0; i < m_outputs.size(); ++i) {
            m_threads.emplace_back(&ParallelSink::Run, this, i);
        }
    } catch (const std::system_error&) {
        // No thread to spare: the sink refuses every block (the transfer
        // fails with a write error); the threads already started end with it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failed = true;
    }
}

ParallelSink::~ParallelSink() {
    Flush();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

std::uint64_t ParallelSink::SlowestLocked() const {
    return *std::min_element(m_taken.begin(), m_taken.end());
}

bool ParallelSink::Write(const char* data, std::size_t size) {
    while (size > 0) {
        if (m_filling == 0) {
            // The next block may still be read by the slowest output.
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(
                lock, [&] { return m_failed || m_published - SlowestLocked() < m_ring.size(); });
            if (m_failed) return false;
        }
        Block& block = m_ring[m_published % m_ring.size()];
        const std::size_t n = std::min(size, m_blockBytes - m_filling);
        std::memcpy(block.data.get() + m_filling, data, n);
        m_filling += n;
        data += n;
        size -= n;
        if (m_filling == m_blockBytes) Publish();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_failed;
}

void ParallelSink::Publish() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ring[m_published % m_ring.size()].size = m_filling;
        ++m_published;
    }
    m_filling = 0;
    m_changed.notify_all();
}

bool ParallelSink::Flush() {
    if (m_filling > 0) Publish();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return SlowestLocked() == m_published; });
    return !m_failed;
}

bool ParallelSink::Restart() {
    if (!Flush()) return false;
    // Every output is idle until the next block.
    bool ok = true;
    for (Sink* output : m_outputs) ok = output->Restart() && ok;
    return ok;
}

void ParallelSink::Run(std::size_t output) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_closing || m_taken[output] < m_published; });
        if (m_taken[output] == m_published) return;  // closing, nothing left
        const Block& block = m_ring[m_taken[output] % m_ring.size()];
        const bool skip = m_failed;  // after a refusal the outputs only keep pace
        lock.unlock();
        const bool ok = skip || m_outputs[output]->Write(block.data.get(), block.size);
        lock.lock();
        if (!ok) m_failed = true;
        ++m_taken[output];
        m_changed.notify_all();
    }
}
