// The device probes of the event reports: OS name, Ethernet address, udid.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <tuple>

#include "net/DeviceIdentity.h"

namespace {

using platform::AdapterKind;
using platform::NetworkAdapter;

// A system of the given version, compared field by field in order of weight.
VersionTest SystemAt(unsigned major, unsigned minor, unsigned sp) {
    return [=](unsigned ma, unsigned mi, unsigned s) {
        return std::tie(major, minor, sp) >= std::tie(ma, mi, s);
    };
}

TEST(DeviceIdentity, OsNameIsTheNewestVersionPassed) {
    struct Case {
        VersionTest test;
        const char* name;
    };
    const Case cases[] = {
        {[](unsigned, unsigned, unsigned) { return true; }, "Windows10OrGreater"},
        {[](unsigned, unsigned, unsigned) { return false; }, ""},
        {SystemAt(5, 0, 4), ""},
        {SystemAt(5, 1, 2), "XPSP2OrGreater"},
        // 6.1 without a service pack passes the test for 6.0 SP2.
        {SystemAt(6, 1, 0), "Windows7OrGreater"},
        // Without a compatibility manifest Windows 10 answers as 6.2.
        {SystemAt(6, 2, 0), "Windows8OrGreater"},
        {SystemAt(6, 3, 0), "Windows8Point1OrGreater"},
        {SystemAt(10, 0, 0), "Windows10OrGreater"},
        // Every row is tested: a gap does not stop the walk.
        {[](unsigned ma, unsigned, unsigned) { return ma == 10; }, "Windows10OrGreater"},
    };
    for (const Case& c : cases) EXPECT_EQ(OsNameFor(c.test), c.name);
    // The system's own answer: empty where it is not Windows (Linux), a
    // row's name under Windows or Wine.
    EXPECT_EQ(GetOsName().empty(), !IsVersionOrGreater(5, 1, 0)) << GetOsName();
}

TEST(DeviceIdentity, MacIsTheFirstEthernetAdapterByIndex) {
    const std::vector<std::uint8_t> a = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    const std::vector<std::uint8_t> b = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01};
    const std::vector<std::uint8_t> lo = {0, 0, 0, 0, 0, 0};
    struct Case {
        std::vector<NetworkAdapter> adapters;
        const char* mac;
    };
    const Case cases[] = {
        {{}, ""},
        {{{1, AdapterKind::Loopback, lo}}, ""},
        {{{1, AdapterKind::Loopback, lo}, {3, AdapterKind::Wireless, b}}, ""},
        {{{1, AdapterKind::Loopback, lo}, {2, AdapterKind::Ethernet, a}}, "00:1A:2B:3C:4D:5E"},
        // Listed out of order: the lower index wins.
        {{{7, AdapterKind::Ethernet, a}, {4, AdapterKind::Ethernet, b}}, "DE:AD:BE:EF:00:01"},
        {{{2, AdapterKind::Wireless, b}, {5, AdapterKind::Ethernet, a}}, "00:1A:2B:3C:4D:5E"},
        // An address that is not six bytes does not qualify.
        {{{2, AdapterKind::Ethernet, {1, 2, 3, 4, 5, 6, 7, 8}}, {3, AdapterKind::Other, a}}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MacAddressOf(c.adapters), c.mac);
    const std::string mine = GetMacAddress();
    EXPECT_TRUE(mine.empty() || std::regex_match(mine, std::regex("([0-9A-F]{2}:){5}[0-9A-F]{2}")))
        << mine;
}

TEST(DeviceIdentity, UdidIsAFreshBracedGuid) {
    const std::regex braced(
        "\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string udid = GetUdid();
        ASSERT_TRUE(std::regex_match(udid, braced)) << udid;
        seen.insert(udid);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(DeviceIdentity, GuidAndFallbackForms) {
    const platform::Guid g{
        0x0123ABCD, 0x00EF, 0x4A01, {0x8B, 0x02, 0x00, 0xFF, 0x10, 0x20, 0x30, 0x4F}};
    EXPECT_EQ(FormatGuid(g), "{0123ABCD-00EF-4A01-8B02-00FF1020304F}");
    EXPECT_EQ(FormatProcessorFallback({0x178BFBFF, 0x00A50F00}), "178BFBFF00A50F00");
    EXPECT_EQ(FormatProcessorFallback({}), "0000000000000000");
}

}  // namespace
