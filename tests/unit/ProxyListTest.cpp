// The system's proxy and bypass lists, read as the system reads them.
#include <gtest/gtest.h>

#include "net/ProxyList.h"

namespace {

TEST(ProxyForScheme, EntryForTheSchemeThenForEveryScheme) {
    const struct {
        const char* list;
        const char* scheme;
        const char* proxy;
    } kCases[] = {
        {"", "https", ""},
        {"proxy.example:8080", "http", "http://proxy.example:8080"},
        {"proxy.example:8080", "https", "http://proxy.example:8080"},
        {"http=web:80;https=secure:443", "https", "http://secure:443"},
        {"http=web:80;https=secure:443", "http", "http://web:80"},
        {"HTTPS=secure:443 all:3128", "https", "http://secure:443"},
        {"ftp=files:21;all:3128", "https", "http://all:3128"},
        {"ftp=files:21", "https", ""},
        {"https=", "https", ""},
        {"socks=tunnel:1080", "https", "socks4://tunnel:1080"},
        {"socks=tunnel:1080;https=secure:443", "https", "http://secure:443"},
        {"http://proxy.example:8080", "http", "http://proxy.example:8080"},
        {" ; proxy.example:8080 ; ", "http", "http://proxy.example:8080"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(ProxyForScheme(c.list, c.scheme), c.proxy) << c.list << " / " << c.scheme;
    }
}

TEST(BypassesProxy, PatternsLocalNamesAndThisMachine) {
    const struct {
        const char* list;
        const char* host;
        bool bypassed;
    } kCases[] = {
        {"", "reports.example", false},
        {"", "localhost", true},
        {"", "LOCALHOST", true},
        {"", "127.0.0.1", true},
        {"", "127.8.9.10", true},
        {"", "[::1]", true},
        {"", "127.example", false},
        {"<local>", "intranet", true},
        {"<local>", "reports.example", false},
        {"<local>", "[fe80::1]", false},
        {"*.example", "reports.example", true},
        {"*.example", "example", false},
        {"*.EXAMPLE", "Reports.Example", true},
        {"reports.example", "reports.example.org", false},
        {"10.*;*.corp", "10.1.2.3", true},
        {"10.*;*.corp", "a.b.corp", true},
        {"10.*;*.corp", "110.1.2.3", false},
        {"report?.example", "reports.example", true},
        {"report?.example", "report.example", false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(BypassesProxy(c.list, c.host), c.bypassed) << c.list << " / " << c.host;
    }
}

}  // namespace
