// The launcher page's rules, the same for both page views: reading addresses
// and origins, who may call AppLogin, open the browser or have a window caught.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/PageRules.h"
#include "app/WebAddress.h"

namespace {

TEST(WebAddress, OriginsAsABrowserWritesThemOrNone) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://127.0.0.1:18480/url/rozeriz.php?gn=qor", "http://127.0.0.1:18480"},
        // Upper-case schemes and hosts; default, empty and zero-led ports.
        {"HTTP://Example.COM/x", "http://example.com"},
        {"HtTpS://EXAMPLE.com:443/", "https://example.com"},
        {"http://example.com:80/", "http://example.com"},
        {"https://example.com:80/", "https://example.com:80"},
        {"http://example.com:/", "http://example.com"},
        {"http://example.com:0080/", "http://example.com"},
        {"http://example.com:65536/", ""},
        {"http://example.com:99999999999999999999/", ""},
        {"http://example.com:8a/", ""},
        {"http://example.com#top", "http://example.com"},
        {"http://example.com?q=1", "http://example.com"},
        {"http://example.com/x?y=\\z", "http://example.com"},
        // Credentials are no part of the origin; read only one way.
        {"http://user:secret@example.com:81/", "http://example.com:81"},
        {"http://evil.example\\@127.0.0.1/x", ""},
        {"http://evil.example@x@127.0.0.1/", ""},
        {"http://us er@example.com/", ""},
        {"http://evil.example%40127.0.0.1/", ""},
        // IPv6 hosts keep their brackets, in their shortest form.
        {"http://[::1]:81/", "http://[::1]:81"},
        {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]"},
        {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]"},
        {"http://[2001:db8:0:1:1:1:1:1]/", "http://[2001:db8:0:1:1:1:1:1]"},
        {"http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]"},
        {"http://[fe80::1%25eth0]/", ""},
        {"http://[v1.x]/", ""},
        {"http://[::1/", ""},
        {"http://[1::2::3]/", ""},
        {"http://[1:2:3:4:5:6:7:8:9]/", ""},
        {"http://[::1]x/", ""},
        // A host that a browser reads as a number is a plain dotted address or
        // nothing.
        {"http://127.1.2.3/", "http://127.1.2.3"},
        {"http://2130706433/", ""},
        {"http://0x7f.1/", ""},
        {"http://127.0.0.1./", ""},
        {"http://127.000.0.1/", ""},
        {"http://127.0.0.256/", ""},
        {"http://127.0.0.1.example.com/", "http://127.0.0.1.example.com"},
        // International names in their ASCII form only.
        {"http://xn--bcher-kva.example/", "http://xn--bcher-kva.example"},
        {"http://b\xc3\xbc"
         "cher.example/",
         ""},
        // Not http(s), or not an address: no origin.
        {"http:example.com", ""},
        {"http:/example.com", ""},
        {"http:///path", ""},
        {"http://exa mple.com/", ""},
        {"http://example.com/a b", ""},
        {"http://example.com/\x01", ""},
        {"about:blank", ""},
        {"data:text/html,<script>alert(1)</script>", ""},
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
        {"ftp://example.com/", ""},
        {"not a url", ""},
        {"", ""},
    };
    for (const auto& [url, origin] : cases) EXPECT_EQ(OriginOf(url), origin) << url;
}

TEST(PageRules, TheLaunchersOriginsOrARefusal) {
    const struct {
        const char* address;
        std::vector<std::string> origins;
        const char* refusal;
    } cases[] = {
        // An http page on the default port keeps AppLogin after its server
        // sends it to https on the same host.
        {"http://127.0.0.1/p", {"http://127.0.0.1", "https://127.0.0.1"}, ""},
        {"HTTP://Example.com:80/p", {"http://example.com", "https://example.com"}, ""},
        {"http://example.com:8080/p", {"http://example.com:8080"}, ""},
        {"https://example.com/p", {"https://example.com"}, ""},
        {"http://[::1]/p", {"http://[::1]", "https://[::1]"}, ""},
        {"http://user:pw@example.com/", {}, "the address carries credentials"},
        {"http://evil.example\\@127.0.0.1/x", {}, "not an absolute http or https address"},
        {"http://example.com/a\\b", {}, "the address holds a backslash"},
        {"about:blank", {}, "not an absolute http or https address"},
        {"", {}, "not an absolute http or https address"},
    };
    for (const auto& c : cases) {
        const PageRules rules(c.address);
        EXPECT_EQ(rules.LauncherOrigins(), c.origins) << c.address;
        EXPECT_EQ(rules.PageOrigin(), c.origins.empty() ? "" : c.origins[0]) << c.address;
        EXPECT_EQ(rules.Refusal(), c.refusal) << c.address;
    }
}

// AppLogin and script dialogs: a document whose every ancestor up to the top,
// the top included, is of the launcher's origins.
TEST(PageRules, AppLoginAndDialogsForTheLaunchersOwnDocumentsOnly) {
    using Ancestors = std::vector<std::string>;
    const std::string L = "http://example.com";
    const std::string S = "https://example.com";
    const std::string F = "http://ads.example";
    const struct {
        const char* page;
        std::string frame;
        Ancestors ancestors;  // the parent first
        std::string top;
        bool allowed;
    } cases[] = {
        {"http://example.com/p", L, {}, L, true},
        {"http://example.com/p", S, {}, S, true},
        {"http://example.com/p", L, {L}, L, true},
        {"http://example.com/p", L, {S, L}, L, true},
        {"http://example.com/p", "https://example.com:8443", {}, "https://example.com:8443", false},
        {"http://example.com/p", "http://example.com:8080", {}, "http://example.com:8080", false},
        {"http://example.com/p", F, {}, F, false},
        // A foreign frame in the launcher page, the page in a foreign page.
        {"http://example.com/p", F, {L}, L, false},
        {"http://example.com/p", L, {F}, F, false},
        {"http://example.com/p", L, {}, F, false},
        // The launcher page inside a foreign frame of the launcher page.
        {"http://example.com/p", L, {F, L}, L, false},
        {"http://example.com/p", L, {L, F, L}, L, false},
        // An ancestor the browser does not name, or names as opaque.
        {"http://example.com/p", L, {""}, L, false},
        {"http://example.com/p", L, {"null"}, L, false},
        {"http://example.com/p", "", {}, L, false},
        {"http://example.com:8080/p", S, {}, S, false},
        {"https://example.com/p", L, {}, L, false},
        {"about:blank", "", {}, "", false},
    };
    for (const auto& c : cases) {
        const PageRules rules(c.page);
        std::string chain;
        for (const std::string& a : c.ancestors) chain += " < " + a;
        EXPECT_EQ(rules.MayCallAppLogin(c.frame, c.ancestors, c.top), c.allowed)
            << c.page << " " << c.frame << chain << " in " << c.top;
        EXPECT_EQ(rules.MayShowScriptDialog(c.frame, c.ancestors, c.top), c.allowed)
            << c.page << " " << c.frame << chain << " in " << c.top;
    }
}

// A browser that names no caller: only a page without foreign frames may call.
TEST(PageRules, AnUnknownCallerOnlyInAPageOfTheLaunchersFramesOnly) {
    const PageRules rules("http://example.com/p");
    using Frames = std::vector<std::string>;
    EXPECT_TRUE(rules.MayCallAppLoginFromAnyFrame(Frames{}, "http://example.com"));
    EXPECT_TRUE(rules.MayCallAppLoginFromAnyFrame(
        Frames{"http://example.com", "https://example.com"}, "http://example.com"));
    EXPECT_FALSE(rules.MayCallAppLoginFromAnyFrame(
        Frames{"http://example.com", "http://ads.example"}, "http://example.com"));
    EXPECT_FALSE(rules.MayCallAppLoginFromAnyFrame(Frames{""}, "http://example.com"))
        << "a frame without an origin (about:blank, data:) may be anyone's";
    EXPECT_FALSE(rules.MayCallAppLoginFromAnyFrame(Frames{}, "http://other.example"));
}

TEST(PageRules, NewWindowsAndCatchers) {
    using W = PageRules::Window;
    const PageRules rules("http://example.com/p");
    const struct {
        const char* address;
        bool gesture;
        const char* from;
        W decision;
    } cases[] = {
        {"https://shop.example/", false, "http://example.com", W::kOpen},
        {"https://shop.example/", false, "https://example.com", W::kOpen},
        {"https://shop.example/", true, "http://ads.example", W::kOpen},
        {"https://shop.example/", false, "http://ads.example", W::kNoGesture},
        {"https://shop.example/", false, "", W::kNoGesture},
        {"", false, "http://ads.example", W::kBlank},
        {"about:blank", true, "", W::kBlank},
        {"ABOUT:BLANK#x", false, "", W::kBlank},
        {"about:blankx", true, "http://example.com", W::kNotWeb},
        {"krn-other:payload", true, "http://example.com", W::kNotWeb},
        {"file:///etc/passwd", true, "http://example.com", W::kNotWeb},
        {"javascript:alert(1)", true, "http://example.com", W::kNotWeb},
        {"data:text/html,x", true, "http://example.com", W::kNotWeb},
        {"http://evil.example\\@127.0.0.1/", true, "http://example.com", W::kNotWeb},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rules.NewWindow(c.address, c.gesture, c.from), c.decision) << c.address;
    }
    for (std::size_t waiting = 0; waiting < PageRules::kMaxPopupCatchers; ++waiting) {
        EXPECT_TRUE(rules.MayCatchBlankWindow("http://example.com", waiting));
        EXPECT_TRUE(rules.MayCatchBlankWindow("https://example.com", waiting));
        EXPECT_FALSE(rules.MayCatchBlankWindow("http://ads.example", waiting));
        EXPECT_FALSE(rules.MayCatchBlankWindow("", waiting));
    }
    EXPECT_FALSE(rules.MayCatchBlankWindow("http://example.com", PageRules::kMaxPopupCatchers));
    EXPECT_FALSE(PageRules("").MayCatchBlankWindow("", 0));
}

}  // namespace
