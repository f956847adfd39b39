// Windows answers for the device probes: adapters from GetAdaptersAddresses,
// the GUID from CoCreateGuid, the processor identification from cpuid and
// the version test from VerifyVersionInfoW.
#include "platform/DeviceInfo.h"

// winsock2.h first: iphlpapi.h needs it, and windows.h must not come before it.
#include <winsock2.h>
// (order matters)
#include <iphlpapi.h>
#include <objbase.h>
#include <windows.h>

#include <cpuid.h>
#include <algorithm>
#include <vector>

namespace platform {
namespace {

// Interface types without a case of their own, such as tunnels and PPP links, come out as Other,
// so the adapter list keeps them instead of dropping them.
AdapterKind KindOf(IFTYPE type) {
    switch (type) {
        case IF_TYPE_ETHERNET_CSMACD:
            return AdapterKind::Ethernet;
        case IF_TYPE_IEEE80211:
            return AdapterKind::Wireless;
        case IF_TYPE_SOFTWARE_LOOPBACK:
            return AdapterKind::Loopback;
        default:
            return AdapterKind::Other;
    }
}

}  // namespace

// Returns one entry per adapter in the order the system lists them, or an empty list when the
// query fails.
std::vector<NetworkAdapter> NetworkAdapters() {
    std::vector<NetworkAdapter> adapters;
    constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                             GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
    // The list may grow between the size query and the read: ask again then.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    // Starts as an overflow only so that the loop is entered for the first try.
    ULONG status = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 4 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
        // Each failed try has left the needed byte count in `size`, so the next one allocates that
        // much. After four overflows the status is still an error and the list comes back empty.
        buffer.assign(size, 0);
        status =
            GetAdaptersAddresses(AF_UNSPEC, kFlags, nullptr,
                                 reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (status != NO_ERROR) return adapters;
    // The entries and the addresses they point to all lie inside `buffer`, which therefore has to
    // outlive this walk.
    for (const auto* entry = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
         entry != nullptr; entry = entry->Next) {
        NetworkAdapter adapter;
        // IfIndex is zero on an interface without IPv4; the IPv6 index identifies it then.
        adapter.index = entry->IfIndex != 0 ? entry->IfIndex : entry->Ipv6IfIndex;
        adapter.kind = KindOf(entry->IfType);
        // An adapter with no hardware address has length 0 and gets an empty address.
        const ULONG length =
            std::min<ULONG>(entry->PhysicalAddressLength, MAX_ADAPTER_ADDRESS_LENGTH);
        adapter.address.assign(entry->PhysicalAddress, entry->PhysicalAddress + length);
        adapters.push_back(std::move(adapter));
    }
    return adapters;
}

std::optional<Guid> NewGuid() {
    GUID made{};
    if (FAILED(CoCreateGuid(&made))) return std::nullopt;
    Guid guid;
    guid.data1 = made.Data1;
    guid.data2 = made.Data2;
    guid.data3 = made.Data3;
    std::copy(std::begin(made.Data4), std::end(made.Data4), guid.data4.begin());
    return guid;
}

std::optional<ProcessorSignature> ProcessorIdentification() {
    const unsigned highest = __get_cpuid_max(0, nullptr);
    // Leaf 1 may be read only if the processor reports it; a highest leaf of 0 also stands for no
    // cpuid support.
    if (highest < 1) return std::nullopt;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(1, eax, ebx, ecx, edx);
    // EDX of leaf 1 holds feature flags, EAX the family, model and stepping.
    return ProcessorSignature{edx, eax};
}

// The comparison is hierarchical: a lower field counts only when the higher ones are equal. Asking
// for 6.1 with service pack 1 is therefore true on 6.2 with none.
bool IsWindowsVersionOrGreater(unsigned major, unsigned minor, unsigned servicePack) {
    OSVERSIONINFOEXW wanted{};
    wanted.dwOSVersionInfoSize = sizeof wanted;
    wanted.dwMajorVersion = major;
    wanted.dwMinorVersion = minor;
    wanted.wServicePackMajor = static_cast<WORD>(servicePack);
    const DWORDLONG condition = VerSetConditionMask(
        VerSetConditionMask(VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL),
                            VER_MINORVERSION, VER_GREATER_EQUAL),
        VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    // The type mask has to name the same three fields the condition was built from. An older
    // system and a failed call both give false.
    return VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                              condition) != FALSE;
}

}  // namespace platform
