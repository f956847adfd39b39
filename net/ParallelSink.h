// A transfer's body handed to several sinks at once, each on its own thread
// (the package file and its hash), through a bounded ring of blocks: the
// transfer's thread only copies.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/Transfer.h"

class ParallelSink final : public Sink {
public:
    // Every output gets every byte in order, in blocks of up to `blockBytes`;
    // at most `blocks` blocks wait for the slowest output before Write waits.
    ParallelSink(std::vector<Sink*> outputs, std::size_t blockBytes, std::size_t blocks);
    // Hands over what is left and waits for the outputs, then ends their threads.
    ~ParallelSink() override;
    ParallelSink(const ParallelSink&) = delete;
    ParallelSink& operator=(const ParallelSink&) = delete;

    // Copies the bytes into the ring; false once an output refused a block.
    bool Write(const char* data, std::size_t size) override;
    // Waits for the outputs to take everything, then restarts each of them.
    bool Restart() override;
    // Waits until every output has taken every byte written so far; false once
    // an output refused a block (the outputs then get nothing more).
    bool Flush();

private:
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
    };
    void Run(std::size_t output);
    void Publish();
    std::uint64_t SlowestLocked() const;

    std::vector<Sink*> m_outputs;
    std::size_t m_blockBytes;
    std::vector<Block> m_ring;
    std::size_t m_filling = 0;  // bytes in the block being filled, m_ring[m_published % size]

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_published = 0;       // blocks handed to the outputs
    std::vector<std::uint64_t> m_taken;  // per output: blocks it is done with
    bool m_failed = false;
    bool m_closing = false;
    std::vector<std::thread> m_threads;  // last: started once the rest stands
};
