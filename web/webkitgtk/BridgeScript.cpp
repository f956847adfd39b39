// Building the injected bridge script and recognising its calls.
#include "web/webkitgtk/BridgeScript.h"

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>

namespace bridge {
namespace {

constexpr std::string_view kReservedWord = "krn-applogin:";
constexpr std::string_view kRefusalWord = "krn-applogin-refused:";
constexpr std::string_view kWindowWord = "krn-window:";
constexpr std::string_view kDialogWord = "krn-dialog:";
constexpr std::string_view kForeignDialogWord = "krn-dialog-from:";
// A reported origin is the page's own text: it is cut before it is logged.
constexpr std::size_t kMaxReportedOrigin = 200;

// A JavaScript string literal of `text` (JSON is a subset of it for strings).
std::string JsString(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', true);
}

}  // namespace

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
// function `appLogin` when the document's origin is (`ours`) or is not one of
// the launcher's. `word` is the text the function puts before its confirm().
std::string AppLoginScript(const std::vector<std::string>& origins, bool ours,
                           std::string_view word, std::string_view appLogin,
                           std::string_view more = {}) {
    // confirm is taken before any page script runs, so a page cannot listen
    // in on the word; it lives only in this closure.
    return "(function () {\n"
           "  'use strict';\n"
           "  if (" +
           nlohmann::json(origins).dump(-1, ' ', true) + ".indexOf(window.location.origin) " +
           std::string(ours ? "<" : ">=") +
           " 0) return;\n"
           "  var ask = window.confirm.bind(window);\n"
           "  var who = window.location.origin;\n"
           "  var up = window.location.ancestorOrigins;\n"
           "  if (up) { for (var i = 0; i < up.length; ++i) who += ',' + up[i]; }\n"
           "  else if (window.top !== window) who += ',';\n"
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
           std::string(appLogin) + "});\n" + std::string(more) + "})();\n";
}

// Splits "<who> <text>" after `prefix`; who is the origin, then a comma and
// each ancestor's.
std::optional<Call> MatchPrefixed(std::string_view message, std::string_view prefix) {
    if (!message.starts_with(prefix)) return std::nullopt;
    message.remove_prefix(prefix.size());
    // An origin holds no space and no comma.
    const std::size_t space = message.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    Call call;
    std::string_view who = message.substr(0, space);
    call.argument = std::string(message.substr(space + 1));
    std::size_t comma = who.find(',');
    call.origin = std::string(who.substr(0, comma));
    while (comma != std::string_view::npos) {
        who.remove_prefix(comma + 1);
        comma = who.find(',');
        call.ancestors.emplace_back(who.substr(0, comma));
    }
    return call;
}

// An announcement ("open" or "done") after `prefix`.
std::optional<Call> MatchAnnouncement(std::string_view message, std::string_view prefix) {
    std::optional<Call> call = MatchPrefixed(message, prefix);
    if (call && call->argument != "open" && call->argument != "done") return std::nullopt;
    return call;
}

// The announcements before and after each call of the window's `name`. An
// announcement the launcher answers false is a call it refuses: `refused`
// is returned without the call.
std::string Announced(std::string_view name, std::string_view prefix, std::string_view refused) {
    const std::string n(name);
    return "  var " + n + " = window." + n + ";\n  window." + n +
           " = function () {\n"
           "    if (!ask(" +
           JsString(prefix) + " + who + ' open')) return " + std::string(refused) +
           ";\n    try { return " + n + ".apply(window, arguments); } finally { ask(" +
           JsString(prefix) + " + who + ' done'); }\n  };\n";
}

}  // namespace

namespace {

std::string WindowPrefix(std::string_view nonce) {
    return std::string(kWindowWord) + std::string(nonce) + ":";
}

std::string DialogPrefix(std::string_view nonce) {
    return std::string(kDialogWord) + std::string(nonce) + ":";
}

std::string ForeignDialogPrefix(std::string_view nonce) {
    return std::string(kForeignDialogWord) + std::string(nonce) + ":";
}

}  // namespace

std::string UserScriptSource(const std::vector<std::string>& origins, std::string_view nonce) {
    // window.open and the dialogs, taken before any page script runs, are
    // announced before and after each call: a window opened without an
    // address, or a dialog, between the two is the launcher page's.
    // A dialog refused returns what a dismissed one does.
    const std::string announced = Announced("open", WindowPrefix(nonce), "null") +
                                  Announced("alert", DialogPrefix(nonce), "undefined") +
                                  Announced("confirm", DialogPrefix(nonce), "false") +
                                  Announced("prompt", DialogPrefix(nonce), "null");
    return AppLoginScript(origins, true, CallPrefix(nonce),
                          "function AppLogin(text) {\n"
                          "      return ask(word + who + ' ' + String(text)) === true;\n    }",
                          announced);
}

std::string RefusalScriptSource(const std::vector<std::string>& origins,
                                std::string_view dialogNonce) {
    // Each dialog is announced with the document's origin, read before any
    // page script ran, so that the log can name who asked.
    const std::string announce =
        "  ['alert', 'confirm', 'prompt'].forEach(function (name) {\n"
        "    var real = window[name];\n"
        "    window[name] = function () {\n"
        "      ask(" +
        JsString(ForeignDialogPrefix(dialogNonce)) +
        " + who + ' open');\n"
        "      return real.apply(window, arguments);\n"
        "    };\n"
        "  });\n";
    return AppLoginScript(
        origins, false, kRefusalWord,
        "function AppLogin() { ask(word + window.location.origin); return false; }", announce);
}

std::optional<std::string> MatchRefusal(std::string_view message) {
    if (!message.starts_with(kRefusalWord)) return std::nullopt;
    return std::string(message.substr(kRefusalWord.size(), kMaxReportedOrigin));
}

std::optional<Call> MatchCall(std::string_view message, std::string_view nonce) {
    if (nonce.empty()) return std::nullopt;
    return MatchPrefixed(message, CallPrefix(nonce));
}

std::optional<Call> MatchWindowOpen(std::string_view message, std::string_view nonce) {
    if (nonce.empty()) return std::nullopt;
    return MatchAnnouncement(message, WindowPrefix(nonce));
}

std::optional<Call> MatchDialog(std::string_view message, std::string_view nonce) {
    if (nonce.empty()) return std::nullopt;
    return MatchAnnouncement(message, DialogPrefix(nonce));
}

std::optional<Call> MatchForeignDialog(std::string_view message, std::string_view nonce) {
    if (nonce.empty()) return std::nullopt;
    return MatchAnnouncement(message, ForeignDialogPrefix(nonce));
}

std::string FrameLoadScriptSource(std::string_view nonce) {
    // The message handler is taken before any page script runs; the nonce
    // lives only in this closure, so a page cannot send the message itself.
    return "(function () {\n"
           "  'use strict';\n"
           "  if (window.top === window || !window.webkit || !window.webkit.messageHandlers) "
           "return;\n"
           "  var handler = window.webkit.messageHandlers[" +
           JsString(kFrameLoadMessage) +
           "];\n"
           "  if (!handler) return;\n"
           "  var post = handler.postMessage.bind(handler);\n"
           "  var nonce = " +
           JsString(nonce) +
           ";\n"
           "  window.addEventListener('load', function () { post(nonce); });\n"
           "})();\n";
}

}  // namespace bridge
