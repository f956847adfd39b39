// The front's own readings of outside data: PNG bytes through WIC, and a
// document's address as an origin through the system's URL parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/common/PngImage.h"
#include "web/win32/PageOrigin.h"

namespace {

// 2 x 1, 8-bit RGBA: (200, 100, 50, alpha 128) and (10, 20, 30, opaque).
const std::vector<unsigned char> kRgba = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xf4,
    0x22, 0x7f, 0x8a, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x38,
    0x91, 0x62, 0xd4, 0xc0, 0x25, 0x22, 0xf7, 0x1f, 0x00, 0x0e, 0x50, 0x03, 0x1a, 0x95, 0xcf,
    0xf2, 0x27, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
// 1 x 1, 8-bit RGB without alpha: (1, 2, 3).
const std::vector<unsigned char> kRgb = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
    0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0x60, 0x64, 0x62, 0x06, 0x00, 0x00, 0x0e, 0x00, 0x07, 0xd7, 0x6f, 0xe4,
    0x78, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

TEST(PngImage, DecodesToPremultipliedPixelsAsOnTheOtherPlatforms) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        bool decoded;
        bool hasAlpha;
        std::vector<std::uint32_t> pixels;
    };
    std::vector<unsigned char> truncated(kRgba.begin(), kRgba.begin() + 40);
    const Case cases[] = {
        // Colours times alpha / 255, rounded down: 200 -> 100, 100 -> 50, 50 -> 25.
        {"rgba", kRgba, true, true, {0x80643219u, 0xFF0A141Eu}},
        {"rgb", kRgb, true, false, {0xFF010203u}},
        {"truncated", truncated, false, false, {}},
        {"not a png", {'G', 'I', 'F', '8', '9', 'a'}, false, false, {}},
        {"empty", {}, false, false, {}},
    };
    for (const Case& c : cases) {
        PngImage image;
        image.pixels = {1, 2, 3};  // emptied first, whatever the outcome
        EXPECT_EQ(DecodePng(c.bytes, image), c.decoded) << c.name;
        EXPECT_EQ(image.pixels, c.pixels) << c.name;
        if (c.decoded) {
            EXPECT_EQ(image.hasAlpha, c.hasAlpha) << c.name;
        }
    }
}

TEST(PageOrigin, WrittenAsTheOtherFrontWritesIt) {
    struct Case {
        const wchar_t* url;
        const char* origin;
    };
    const Case cases[] = {
        {L"http://127.0.0.1:8080/login/index.html?x=1#top", "http://127.0.0.1:8080"},
        {L"HTTP://Example.COM/", "http://example.com"},
        {L"http://example.com:80/", "http://example.com"},
        {L"https://example.com:443/", "https://example.com"},
        {L"https://example.com:80/", "https://example.com:80"},
        {L"http://user:secret@example.com:81/", "http://example.com:81"},
        {L"http://[::1]:8080/", "http://[::1]:8080"},
        {L"http://[::1]/", "http://[::1]"},
        {L"http://example.com:/", "http://example.com"},
        {L"http://example.com:99999/", ""},
        {L"http://exa mple.com/", ""},
        {L"http:///path", ""},
        {L"file:///C:/game/page.html", ""},
        {L"about:blank", ""},
        {L"javascript:alert(1)", ""},
        {L"not an address", ""},
        {L"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OriginOfUrl(c.url), c.origin) << std::string(c.url, c.url + wcslen(c.url));
    }
}

}  // namespace
