/*
 * Decides from two settings texts whether a host is reached directly and, if not, which proxy
 * address a scheme uses. Both public functions split their list with the same helper and walk the
 * entries in order, working on views into the caller's text. They are independent of each other:
 * the proxy choice does not consult the bypass list, so a caller has to ask both.
 */
#include "net/ProxyList.h"

#include <cctype>
#include <vector>

namespace {

// The loop runs one step past the end so that the last entry is closed without a trailing
// separator. Neighbouring separators yield no empty entries: "a;; b" gives "a" and "b". The views
// are valid only as long as the text behind `list`.
std::vector<std::string_view> Entries(std::string_view list) {
    std::vector<std::string_view> entries;
    std::size_t start = 0;
    const auto separator = [](char c) { return c == ';' || c == ' ' || c == '\t' || c == ','; };
    for (std::size_t i = 0; i <= list.size(); ++i) {
        if (i == list.size() || separator(list[i])) {
            if (i > start) entries.push_back(list.substr(start, i - start));
            start = i + 1;
        }
    }
    return entries;
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// "*" any run of characters, "?" one character, letter case ignored.
bool Matches(std::string_view pattern, std::string_view text) {
    // On a mismatch the latest "*" takes one more character and matching resumes behind it; `star`
    // is its place, `mark` where its run ends in the text. With "*.lan" and "a.b.lan" the first
    // dot fits, "b" fails against "l", and the run grows to "a.b" before the rest matches.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(text[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool IsThisMachine(std::string_view host) {
    if (EqualIgnoringCase(host, "localhost") || host == "[::1]") return true;
    if (host.substr(0, 4) != "127.") return false;
    for (char c : host) {
        // A name such as "127.example.com" shares the prefix but is no loopback address.
        if (c != '.' && !std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

std::string ProxyForScheme(std::string_view proxyList, std::string_view scheme) {
    std::string_view forAll;
    std::string_view forScheme;
    bool socks = false;
    for (std::string_view entry : Entries(proxyList)) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            if (forAll.empty()) forAll = entry;
            continue;
        }
        const std::string_view name = entry.substr(0, equals);
        const std::string_view value = entry.substr(equals + 1);
        if (value.empty()) continue;
        if (EqualIgnoringCase(name, scheme) && forScheme.empty()) {
            forScheme = value;
        } else if (EqualIgnoringCase(name, "socks") && forAll.empty()) {
            forAll = value;
            socks = true;
        }
    }
    std::string_view chosen = forScheme.empty() ? forAll : forScheme;
    if (chosen.empty()) return {};
    // The flag describes `forAll`, which was not chosen here.
    if (!forScheme.empty()) socks = false;
    // An entry may carry its own scheme ("http://proxy:8080").
    const std::size_t given = chosen.find("://");
    if (given != std::string_view::npos) chosen = chosen.substr(given + 3);
    return std::string(socks ? "socks4://" : "http://") + std::string(chosen);
}

bool BypassesProxy(std::string_view bypassList, std::string_view host) {
    if (host.empty() || IsThisMachine(host)) return true;
    for (std::string_view entry : Entries(bypassList)) {
        if (EqualIgnoringCase(entry, "<local>")) {
            // A bracketed IPv6 address has no dot either, but is not a local name.
            if (host.find('.') == std::string_view::npos && host.front() != '[') return true;
        } else if (Matches(entry, host)) {
            return true;
        }
    }
    return false;
}
