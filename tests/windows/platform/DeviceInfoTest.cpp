// What the machine tells about itself: its adapters, fresh GUIDs, the
// processor's signature and the version test.
#include <gtest/gtest.h>

#include <set>

#include "platform/DeviceInfo.h"

namespace {

TEST(DeviceInfo, AdaptersHaveDistinctIndexesAndTheirHardwareAddresses) {
    const auto adapters = platform::NetworkAdapters();
    ASSERT_FALSE(adapters.empty());
    // Insert reports false in its second member when an index is already in the set, so two
    // adapters sharing an index fail the check below.
    std::set<unsigned> indexes;
    bool loopback = false;
    for (const platform::NetworkAdapter& adapter : adapters) {
        EXPECT_TRUE(indexes.insert(adapter.index).second) << "index " << adapter.index;
        EXPECT_LE(adapter.address.size(), 8u);
        // Only Ethernet is held to exactly six bytes; the other kinds may have any length up to
        // eight, none included.
        if (adapter.kind == platform::AdapterKind::Ethernet) {
            EXPECT_EQ(adapter.address.size(), 6u);
        }
        loopback = loopback || adapter.kind == platform::AdapterKind::Loopback;
    }
    EXPECT_TRUE(loopback) << "the loopback adapter is listed";
}

TEST(DeviceInfo, GuidsAreFreshVersionFourGuids) {
    const auto a = platform::NewGuid();
    const auto b = platform::NewGuid();
    ASSERT_TRUE(a && b);
    for (const platform::Guid& g : {*a, *b}) {
        // The version is the top four bits of the 16-bit field: 0x4ABC >> 12 gives 4.
        EXPECT_EQ(g.data3 >> 12, 4) << "version";
        // Only the top two bits count and must be 10, so 0x80 to 0xBF pass: 0xA7 & 0xC0 is 0x80.
        EXPECT_EQ(g.data4[0] & 0xC0, 0x80) << "variant";
    }
    EXPECT_FALSE(a->data1 == b->data1 && a->data2 == b->data2 && a->data3 == b->data3 &&
                 a->data4 == b->data4);
}

TEST(DeviceInfo, ProcessorSignatureAndVersionTest) {
    const auto cpu = platform::ProcessorIdentification();
    ASSERT_TRUE(cpu.has_value());
    // The family sits in bits 8 to 11: 0x906EA >> 8 is 0x906, and its low four bits give 6.
    EXPECT_NE((cpu->signature >> 8) & 0xF, 0u) << "family";
    EXPECT_NE(cpu->featureFlags & 1u, 0u) << "every x86-64 processor has the FPU";
    EXPECT_TRUE(platform::IsWindowsVersionOrGreater(5, 1, 0));
    EXPECT_TRUE(platform::IsWindowsVersionOrGreater(6, 1, 0));
    EXPECT_FALSE(platform::IsWindowsVersionOrGreater(99, 0, 0));
    // The third number takes part too: 6.1 passes with 0 and must fail with 99.
    EXPECT_FALSE(platform::IsWindowsVersionOrGreater(6, 1, 99));
}

}  // namespace
