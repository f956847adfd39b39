// Device identity for the event reports: OS version name, Ethernet address and
// the per-report udid.
#include "net/DeviceIdentity.h"

#include <algorithm>
#include <cstdio>

namespace {

// The three numbers go to the version test in this order; the name is what the report carries when
// this row is the last to pass.
struct VersionRow {
    unsigned major, minor, servicePack;
    const char* name;
};

// Ascending, so the last row that passes names the newest version satisfied.
constexpr VersionRow kVersions[] = {
    {5, 1, 0, "XPOrGreater"},
    {5, 1, 1, "XPSP1OrGreater"},
    {5, 1, 2, "XPSP2OrGreater"},
    {5, 1, 3, "XPSP3OrGreater"},
    {6, 0, 0, "VistaOrGreater"},
    {6, 0, 1, "VistaSP1OrGreater"},
    {6, 0, 2, "VistaSP2OrGreater"},
    {6, 1, 0, "Windows7OrGreater"},
    {6, 1, 1, "Windows7SP1OrGreater"},
    {6, 2, 0, "Windows8OrGreater"},
    {6, 3, 0, "Windows8Point1OrGreater"},
    {10, 0, 0, "Windows10OrGreater"},
};

}  // namespace

bool IsVersionOrGreater(unsigned major, unsigned minor, unsigned servicePack) {
    return platform::IsWindowsVersionOrGreater(major, minor, servicePack);
}

// Each passing row overwrites the name found before it, so the result depends on the ascending
// order of the table. A test that holds up to 6.1 with service pack 0 ends with
// "Windows7OrGreater"; one that never holds leaves the name empty.
std::string OsNameFor(const VersionTest& test) {
    std::string name;
    // Every row is tested, without stopping at the first that fails.
    for (const VersionRow& row : kVersions) {
        if (test(row.major, row.minor, row.servicePack)) name = row.name;
    }
    return name;
}

std::string GetOsName() { return OsNameFor(IsVersionOrGreater); }

// Picks the Ethernet adapter with the lowest index, whatever its place in the list: indexes 7 and
// 3 give the adapter with 3. On equal indexes the earlier one stays, because the comparison is
// strict.
std::string MacAddressOf(const std::vector<platform::NetworkAdapter>& adapters) {
    const platform::NetworkAdapter* first = nullptr;
    for (const platform::NetworkAdapter& adapter : adapters) {
        // The length test also guards the formatting below, which reads a[0] to a[5] unchecked.
        if (adapter.kind != platform::AdapterKind::Ethernet || adapter.address.size() != 6)
            continue;
        if (first == nullptr || adapter.index < first->index) first = &adapter;
    }
    if (first == nullptr) return {};
    const std::vector<std::uint8_t>& a = first->address;
    // Six pairs of digits and five colons make 17 characters, plus the terminating null.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4],
                  a[5]);
    return text;
}

std::string GetMacAddress() { return MacAddressOf(platform::NetworkAdapters()); }

std::string FormatGuid(const platform::Guid& g) {
    char text[64];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.data1), static_cast<unsigned>(g.data2),
                  static_cast<unsigned>(g.data3), g.data4[0], g.data4[1], g.data4[2], g.data4[3],
                  g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

std::string FormatProcessorFallback(const platform::ProcessorSignature& cpu) {
    // Two numbers of eight digits each, plus the terminating null.
    char text[17];
    std::snprintf(text, sizeof text, "%08X%08X", static_cast<unsigned>(cpu.featureFlags),
                  static_cast<unsigned>(cpu.signature));
    return text;
}

// Call this once per report and keep the string: ReportEvent both signs and sends it, and a second
// call could give a different GUID, which the signature would not match.
std::string GetUdid() {
    if (const std::optional<platform::Guid> guid = platform::NewGuid()) return FormatGuid(*guid);
    // Without identification leaf 1 the fallback is all zeros: still the
    // 16-digit form the report server expects.
    return FormatProcessorFallback(
        platform::ProcessorIdentification().value_or(platform::ProcessorSignature{}));
}
