// The event report body and its signature.
#include <gtest/gtest.h>

#include "net/ReportSignature.h"

namespace {

// Both digests in the next test are taken over these 32 characters, so changing the key means
// computing them again.
constexpr char kKey[] = "abcdefghijklmnopqrstuvwxyz012345";

TEST(ReportSignature, IsMd5OfUdidThenKeyInLowerCaseHex) {
    EXPECT_EQ(ReportSignature("{01234567-89AB-CDEF-0123-456789ABCDEF}", kKey),
              "197cf2de95eee614c801338540fee9eb");
    EXPECT_EQ(ReportSignature("0000000000000000", kKey), "8e534dbb64ff7b85695e7d3f6eed1266");
    // With both parts empty the digest is the MD5 of zero bytes, so no separator or terminator is
    // hashed.
    EXPECT_EQ(ReportSignature("", ""), "d41d8cd98f00b204e9800998ecf8427e");
}

// Spaces, colons and braces pass through as they are. The fields are given in the order type,
// os_name, mac_addr, udid, sign; the other values in the body come from BuildReportBody itself.
TEST(ReportBody, FollowsThePatternUnescaped) {
    struct Case {
        ReportFields fields;
        const char* body;
    };
    const Case cases[] = {
        {{"close launch", "", "00:1A:2B:3C:4D:5E", "{01234567-89AB-CDEF-0123-456789ABCDEF}",
          "197cf2de95eee614c801338540fee9eb"},
         "type=close launch&device_model=d&os_ver=o&os_name=&mac_addr=00:1A:2B:3C:4D:5E"
         "&udid={01234567-89AB-CDEF-0123-456789ABCDEF}&app_ver=1.0.0&network=wifi"
         "&platform_tag=flash_launch&sign=197cf2de95eee614c801338540fee9eb"},
        // No Ethernet adapter: the "=" of mac_addr is followed directly by "&".
        {{"launch_start", "Windows8OrGreater", "", "0000000000000000", "s"},
         "type=launch_start&device_model=d&os_ver=o&os_name=Windows8OrGreater&mac_addr="
         "&udid=0000000000000000&app_ver=1.0.0&network=wifi&platform_tag=flash_launch&sign=s"},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildReportBody(c.fields), c.body);
}

TEST(ReportBody, IsCutToTheBufferOf1024Bytes) {
    const std::string longType(2000, 't');
    // The terminator takes one of the 1024 bytes. After "type=" 1018 of the 2000 letters fit, so
    // every later field, the signature included, is lost.
    const std::string body = BuildReportBody({longType, "", "", "", ""});
    EXPECT_EQ(body.size(), 1023u);
    EXPECT_EQ(body.rfind("type=ttt", 0), 0u);
}

}  // namespace
