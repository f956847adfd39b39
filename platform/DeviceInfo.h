// What the machine tells about itself for the event reports: its network
// adapters, a fresh random GUID, the processor identification and the
// Windows-version test.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

enum class AdapterKind { Ethernet, Wireless, Loopback, Other };

struct NetworkAdapter {
    unsigned index = 0;  // the system's interface index
    AdapterKind kind = AdapterKind::Other;
    std::vector<std::uint8_t> address;  // hardware address bytes
};

// Every network adapter the system lists, in no particular order.
std::vector<NetworkAdapter> NetworkAdapters();

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
};

// A new random (version 4) GUID from the system's cryptographic source; none
// when that source fails.
std::optional<Guid> NewGuid();

// Leaf 1 of the processor identification; none when the processor has no
// such leaf (or no identification at all).
struct ProcessorSignature {
    std::uint32_t featureFlags = 0;  // leaf 1, EDX
    std::uint32_t signature = 0;     // leaf 1, EAX
};
std::optional<ProcessorSignature> ProcessorIdentification();

// Whether the running system is at least Windows `major`.`minor` with service
// pack `servicePack`. A system that is not Windows answers false.
bool IsWindowsVersionOrGreater(unsigned major, unsigned minor, unsigned servicePack);

}  // namespace platform
