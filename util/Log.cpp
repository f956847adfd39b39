// Placeholder facility that drops every record.
#include "util/Log.h"

namespace krnlog {

// Log statements fill a Record on their own thread, and Submit pushes the finished line onto a
// queue for the one writer thread. Start creates that thread and waits for its signal; Stop clears
// the running flag, wakes the thread and joins it. Configure and FindLogger work under
// configMutex, while IsWritable and Submit take no such lock and read only atomics. The main
// logger's id starts at -1, which IsWritable refuses, so nothing is logged through it until a real
// id is stored.
std::atomic<int> g_mainLogger{-1};

struct Record::Impl {};

Facility& Facility::Instance() {
    static Facility facility;
    return facility;
}
bool Facility::Configure(std::string_view) { return true; }
int Facility::FindLogger(std::string_view) const { return 0; }
bool Facility::Start() { return true; }
bool Facility::Stop() { return false; }
bool Facility::IsWritable(int, int) const { return false; }

Record::Record(int, int) : impl_(nullptr) {}
Record::~Record() = default;
Record& Record::operator<<(std::string_view) { return *this; }
Record& Record::operator<<(const char*) { return *this; }
Record& Record::operator<<(const std::wstring&) { return *this; }
Record& Record::operator<<(const wchar_t*) { return *this; }
Record& Record::operator<<(long long) { return *this; }
Record& Record::operator<<(unsigned long long) { return *this; }
void Record::Submit(const char*, int) {}

}  // namespace krnlog
