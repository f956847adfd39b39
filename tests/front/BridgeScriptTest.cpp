// The bridge's allow-list patterns, call prefix and nonce.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "web/webkitgtk/BridgeScript.h"

namespace {

TEST(BridgeOrigin, AllowListPatternNamesSchemeAndHost) {
    EXPECT_EQ(bridge::AllowListPatternOf("http://127.0.0.1:18480"), "http://127.0.0.1/*");
    EXPECT_EQ(bridge::AllowListPatternOf("https://example.com"), "https://example.com/*");
    EXPECT_EQ(bridge::AllowListPatternOf("http://[::1]:81"), "http://[::1]/*");
    EXPECT_EQ(bridge::AllowListPatternOf(""), "");
}

TEST(BridgeCall, OnlyTheNonceOpensIt) {
    const std::string nonce = bridge::MakeNonce();
    const std::string prefix = bridge::CallPrefix(nonce);
    const auto call = bridge::MatchCall(prefix + "http://a.b:81 cGxheWVyMQ==", nonce);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->origin, "http://a.b:81");
    EXPECT_EQ(call->argument, "cGxheWVyMQ==");
    EXPECT_TRUE(call->ancestors.empty());
    // A frame's ancestors follow its origin, the parent first; an empty one
    // is an ancestor the browser did not name.
    const struct {
        std::string who;
        std::string origin;
        std::vector<std::string> ancestors;
    } chains[] = {
        {"http://a.b,http://c.d,http://a.b", "http://a.b", {"http://c.d", "http://a.b"}},
        {"http://a.b,", "http://a.b", {""}},
        {"http://a.b,null", "http://a.b", {"null"}},
        {",http://a.b", "", {"http://a.b"}},
    };
    for (const auto& c : chains) {
        const auto framed = bridge::MatchCall(prefix + c.who + " x y", nonce);
        ASSERT_TRUE(framed) << c.who;
        EXPECT_EQ(framed->origin, c.origin) << c.who;
        EXPECT_EQ(framed->ancestors, c.ancestors) << c.who;
        EXPECT_EQ(framed->argument, "x y") << c.who;
    }
    EXPECT_EQ(bridge::MatchCall(prefix + "http://a.b ", nonce)->argument, "");
    EXPECT_EQ(bridge::MatchCall(prefix + "http://a.b", nonce), std::nullopt) << "no argument";
    EXPECT_EQ(bridge::MatchCall("Really leave?", nonce), std::nullopt);
    EXPECT_EQ(bridge::MatchCall(bridge::CallPrefix("0000") + "o x", nonce), std::nullopt);
    EXPECT_EQ(bridge::MatchCall(" " + prefix + "o x", nonce), std::nullopt);
    EXPECT_EQ(bridge::MatchCall(bridge::CallPrefix("") + "o x", ""), std::nullopt)
        << "an empty nonce opens nothing";
}

// What another origin's stand-in reports is the page's own text: it is taken
// only with its reserved word, and cut before it reaches the log.
TEST(BridgeCall, RefusalsCarryAShortOrigin) {
    EXPECT_EQ(bridge::MatchRefusal("krn-applogin-refused:http://b.c:81"), "http://b.c:81");
    EXPECT_EQ(bridge::MatchRefusal("krn-applogin-refused:" + std::string(5000, 'x'))->size(), 200u);
    EXPECT_EQ(bridge::MatchRefusal("krn-applogin:http://b.c"), std::nullopt);
    EXPECT_EQ(bridge::MatchRefusal("Really leave?"), std::nullopt);
    const std::string source = bridge::RefusalScriptSource({"http://a.b", "https://a.b"}, "n0nce");
    EXPECT_NE(source.find("[\"http://a.b\",\"https://a.b\"].indexOf(window.location.origin) >= 0) "
                          "return;"),
              std::string::npos)
        << source;
}

TEST(BridgeCall, NoncesAreFreshAndLong) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string n = bridge::MakeNonce();
        EXPECT_EQ(n.size(), 32u);
        EXPECT_EQ(n.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(n);
    }
    // The set drops duplicates, so 100 entries mean that no two nonces were equal.
    EXPECT_EQ(seen.size(), 100u);
}

TEST(BridgeScript, CarriesOriginAndPrefixAsStringLiterals) {
    const std::string source = bridge::UserScriptSource({"http://a.b:81"}, "abc\"\\</script>");
    EXPECT_NE(source.find("[\"http://a.b:81\"].indexOf(window.location.origin) < 0"),
              std::string::npos);
    // The quote and the backslash come out escaped, so the nonce cannot end the string literal
    // early; "</script>" passes unchanged, and a colon closes the prefix.
    EXPECT_NE(source.find("\"krn-applogin:abc\\\"\\\\</script>:\""), std::string::npos) << source;
}

}  // namespace
