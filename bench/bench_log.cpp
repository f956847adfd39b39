// Benchmark of the logging facility: the cost of one statement on the calling
// thread; 1,000,000 lines queued by one thread while the writer keeps up; and
// 1,000,000 lines queued first, then drained by the writer alone.
// Prints medians over several rounds. Usage: bench_log [rounds] [directory]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log/Log.h"

namespace {

using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kBatches = 2000;
constexpr int kPerBatch = 50;
constexpr int kDrainLines = 1000000;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A statement shaped like the launcher's progress line.
void Statement(krnlog::Facility& f, int i) {
    if (!f.IsWritable(0, krnlog::kInfo)) return;
    krnlog::Record r(f, 0, krnlog::kInfo);
    r << "m_ulnow:" << i << ",m_ultotal:" << 4194304 << ",path:"
      << "./qor/qor_full.7z";
    r.Submit(__FILE__, __LINE__);
}

std::string Config(const fs::path& dir) {
    return "[Main] \npath = " + dir.string() + "/ \nname=bench \nfileline = 0 \n";
}

// Median nanoseconds of one statement, timed in small batches while the
// writer works alongside.
double CallerNanoseconds(const fs::path& dir) {
    krnlog::Facility f(krnlog::Clock::System());
    f.Configure(Config(dir));
    f.Start();
    std::vector<double> perStatement;
    perStatement.reserve(kBatches);
    for (int b = 0; b < kBatches; ++b) {
        const auto t0 = Steady::now();
        for (int i = 0; i < kPerBatch; ++i) Statement(f, i);
        const std::chrono::duration<double, std::nano> d = Steady::now() - t0;
        perStatement.push_back(d.count() / kPerBatch);
    }
    f.Stop();
    return Median(perStatement);
}

struct Drain {
    double submitSeconds;  // queueing 1,000,000 lines
    double totalSeconds;   // until Stop has written and closed everything
};

Drain DrainMillion(const fs::path& dir) {
    krnlog::Facility f(krnlog::Clock::System());
    f.Configure(Config(dir));
    f.Start();
    const auto t0 = Steady::now();
    for (int i = 0; i < kDrainLines; ++i) Statement(f, i);
    const auto t1 = Steady::now();
    f.Stop();
    const auto t2 = Steady::now();
    return {std::chrono::duration<double>(t1 - t0).count(),
            std::chrono::duration<double>(t2 - t0).count()};
}

// Seconds the writer takes to write 1,000,000 lines that are all queued
// before it may start: the injected clock holds the writer back (its first
// local-time conversion of a new second waits for the gate) while one
// thread queues.
double PureDrainSeconds(const fs::path& dir) {
    using Sys = std::chrono::system_clock;
    auto now = std::make_shared<std::atomic<std::int64_t>>(1709283907000);
    auto gateOpen = std::make_shared<std::atomic<bool>>(true);
    const std::thread::id producer = std::this_thread::get_id();
    const krnlog::Clock system = krnlog::Clock::System();
    krnlog::Clock held{[now] { return Sys::time_point(std::chrono::milliseconds(now->load())); },
                       [gateOpen, producer, system](std::int64_t seconds) {
                           while (std::this_thread::get_id() != producer && !gateOpen->load())
                               std::this_thread::yield();
                           return system.toLocal(seconds);
                       }};
    krnlog::Facility f(held);
    f.Configure(Config(dir));
    f.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // banner written
    gateOpen->store(false);
    *now += 1000;
    for (int i = 0; i < kDrainLines; ++i) Statement(f, i);
    const auto t0 = Steady::now();
    gateOpen->store(true);
    f.Stop();
    return std::chrono::duration<double>(Steady::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path base =
        argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "krn_bench_log";
    krnlog::SetConsoleOutput(false);

    std::vector<double> caller, submit, total, drain;
    for (int r = 0; r < rounds; ++r) {
        fs::remove_all(base);
        caller.push_back(CallerNanoseconds(base / "caller"));
        const Drain d = DrainMillion(base / "drain");
        submit.push_back(d.submitSeconds);
        total.push_back(d.totalSeconds);
        drain.push_back(PureDrainSeconds(base / "held"));
        std::uintmax_t bytes = 0;
        for (const auto& e : fs::directory_iterator(base / "drain")) bytes += e.file_size();
        std::printf(
            "round %d: statement %.0f ns; 1M lines queued in %.3f s, written by %.3f s "
            "(%.1f MB); 1M pre-queued lines drained in %.3f s\n",
            r + 1, caller.back(), d.submitSeconds, d.totalSeconds, bytes / 1e6, drain.back());
    }
    fs::remove_all(base);
    std::printf(
        "median over %d rounds: statement %.0f ns (goal <= 2000); 1M lines queued %.3f s, "
        "written by %.3f s; pre-queued drain %.3f s (goal <= 2 s)\n",
        rounds, Median(caller), Median(submit), Median(total), Median(drain));
    return 0;
}
