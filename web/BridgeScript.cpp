// Building the injected bridge script and recognising its calls.
#include "web/BridgeScript.h"

#include <glib.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>

namespace bridge {
namespace {

constexpr std::string_view kReservedWord = "krn-applogin:";
constexpr std::string_view kRefusalWord = "krn-applogin-refused:";
// A reported origin is the page's own text: it is cut before it is logged.
constexpr std::size_t kMaxReportedOrigin = 200;

struct UriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

int DefaultPort(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

std::string Lower(const char* text) {
    std::string out = text != nullptr ? text : "";
    for (char& c : out) c = g_ascii_tolower(c);
    return out;
}

// A JavaScript string literal of `text` (JSON is a subset of it for strings).
std::string JsString(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', true);
}

}  // namespace

std::string OriginOf(std::string_view url) {
    const std::string text(url);
    std::unique_ptr<GUri, UriDeleter> uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!uri) return {};
    const std::string scheme = Lower(g_uri_get_scheme(uri.get()));
    const std::string host = Lower(g_uri_get_host(uri.get()));
    if ((scheme != "http" && scheme != "https") || host.empty()) return {};
    // An IPv6 address keeps its brackets, as in location.origin.
    const bool ipv6 = host.find(':') != std::string::npos;
    std::string origin = scheme;
    origin.append("://").append(ipv6 ? "[" : "").append(host).append(ipv6 ? "]" : "");
    const int port = g_uri_get_port(uri.get());
    if (port > 0 && port != DefaultPort(scheme)) origin.append(":").append(std::to_string(port));
    return origin;
}

std::string AllowListPatternOf(std::string_view origin) {
    if (origin.empty()) return {};
    // WebKit's patterns name scheme and host only; the script itself checks
    // the port through location.origin.
    const std::size_t host_end = origin.find(']');
    const std::size_t port_colon =
        origin.find(':', host_end != std::string_view::npos ? host_end : origin.find("://") + 3);
    return std::string(origin.substr(0, port_colon)) + "/*";
}

std::string MakeNonce() {
    std::random_device source;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string nonce;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t word = source();
        for (int j = 0; j < 8; ++j, word >>= 4) nonce += kHex[word & 0xF];
    }
    return nonce;
}

std::string CallPrefix(std::string_view nonce) {
    return std::string(kReservedWord) + std::string(nonce) + ":";
}

namespace {

// A script, run at document start, that gives window.external.AppLogin the
// function `appLogin` when the document's origin is (`ours`) or is not the
// launcher page's. `word` is the text the function puts before its confirm().
std::string AppLoginScript(std::string_view origin, bool ours, std::string_view word,
                           std::string_view appLogin) {
    // confirm is taken before any page script runs, so a page cannot listen
    // in on the word; it lives only in this closure.
    return "(function () {\n"
           "  'use strict';\n"
           "  if (window.location.origin " +
           std::string(ours ? "!==" : "===") + " " + JsString(origin) +
           ") return;\n"
           "  var ask = window.confirm.bind(window);\n"
           "  var word = " +
           JsString(word) +
           ";\n"
           "  var ext = window.external;\n"
           "  if (ext === undefined || ext === null || typeof ext !== 'object') {\n"
           "    ext = {};\n"
           "    Object.defineProperty(window, 'external', {value: ext, enumerable: true});\n"
           "  }\n"
           "  Object.defineProperty(ext, 'AppLogin', {enumerable: true, value:\n"
           "    " +
           std::string(appLogin) +
           "});\n"
           "})();\n";
}

}  // namespace

std::string UserScriptSource(std::string_view origin, std::string_view nonce) {
    return AppLoginScript(origin, true, CallPrefix(nonce),
                          "function AppLogin(text) { return ask(word + String(text)) === true; }");
}

std::string RefusalScriptSource(std::string_view origin) {
    return AppLoginScript(
        origin, false, kRefusalWord,
        "function AppLogin() { ask(word + window.location.origin); return false; }");
}

std::optional<std::string> MatchRefusal(std::string_view message) {
    if (!message.starts_with(kRefusalWord)) return std::nullopt;
    return std::string(message.substr(kRefusalWord.size(), kMaxReportedOrigin));
}

std::optional<std::string> MatchCall(std::string_view message, std::string_view nonce) {
    const std::string prefix = CallPrefix(nonce);
    if (nonce.empty() || !message.starts_with(prefix)) return std::nullopt;
    return std::string(message.substr(prefix.size()));
}

}  // namespace bridge
