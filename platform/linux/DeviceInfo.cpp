// Linux answers for the device probes: adapters from getifaddrs and sysfs,
// GUID bytes from getrandom, the processor identification from cpuid.
#include "platform/DeviceInfo.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

namespace {

// Either sysfs entry is enough to call the device wireless. The error_code overloads turn a failed
// lookup into false instead of an exception, so an unreadable entry makes the adapter count as
// wired.
bool IsWirelessInterface(const char* name) {
    const std::filesystem::path dev = std::filesystem::path("/sys/class/net") / name;
    std::error_code ec;
    return std::filesystem::exists(dev / "wireless", ec) ||
           std::filesystem::exists(dev / "phy80211", ec);
}

// Loopback is tested first, by interface flag or by hardware type, and just the Ethernet type goes
// on to the sysfs lookup.
AdapterKind KindOf(const ifaddrs& entry, const sockaddr_ll& link) {
    if ((entry.ifa_flags & IFF_LOOPBACK) != 0 || link.sll_hatype == ARPHRD_LOOPBACK) {
        return AdapterKind::Loopback;
    }
    if (link.sll_hatype != ARPHRD_ETHER) return AdapterKind::Other;
    // Wireless adapters present themselves as Ethernet to the link layer.
    return IsWirelessInterface(entry.ifa_name) ? AdapterKind::Wireless : AdapterKind::Ethernet;
}

}  // namespace

// A failed getifaddrs gives an empty list, which a caller cannot tell from a machine without
// adapters.
std::vector<NetworkAdapter> NetworkAdapters() {
    std::vector<NetworkAdapter> adapters;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return adapters;
    // Frees the list on every way out, also when a push_back throws. Each adapter holds its own
    // copy of the address bytes, so nothing points into the list afterwards.
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // Each interface has exactly one link-layer (AF_PACKET) entry.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        NetworkAdapter adapter;
        adapter.index = static_cast<unsigned>(link->sll_ifindex);
        adapter.kind = KindOf(*entry, *link);
        // The reported length can exceed the 8 bytes of sll_addr, so it is capped: 6 copies 6
        // bytes, 20 copies 8, and 0 leaves the address empty.
        const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
        adapter.address.assign(link->sll_addr, link->sll_addr + length);
        adapters.push_back(std::move(adapter));
    }
    return adapters;
}

std::optional<Guid> NewGuid() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked: after a first 10, the next call asks for 6 at
    // offset 10. A signal just repeats the call.
    while (got < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    // These bits must be set before the fields are put together: 0xAB in byte 6 becomes 0x4B, so
    // data3 begins with the digit 4.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    Guid guid;
    // Shifting reads the bytes most significant first on any host: 12 34 56 78 becomes 0x12345678.
    guid.data1 = static_cast<std::uint32_t>(bytes[0]) << 24 |
                 static_cast<std::uint32_t>(bytes[1]) << 16 |
                 static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    guid.data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    guid.data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    std::copy(bytes.begin() + 8, bytes.end(), guid.data4.begin());
    return guid;
}

std::optional<ProcessorSignature> ProcessorIdentification() {
#if defined(__x86_64__) || defined(__i386__)
    const unsigned highest = __get_cpuid_max(0, nullptr);
    // Leaf 1 may be asked for only if the processor reports it; a maximum of 0 also means cpuid is
    // not supported.
    if (highest < 1) return std::nullopt;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(1, eax, ebx, ecx, edx);
    // The feature bits in EDX go first, the family, model and stepping in EAX second.
    return ProcessorSignature{edx, eax};
#else
    return std::nullopt;
#endif
}

bool IsWindowsVersionOrGreater(unsigned, unsigned, unsigned) { return false; }

}  // namespace platform
