// The user scripts that give the launcher page window.external.AppLogin and
// report each frame's load, and the checks that tell their calls apart from
// any other confirm() dialog or script message.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bridge {

// WebKit's URL pattern that covers every document of `origin`'s scheme and
// host ("http://a.b/*"); empty for an empty origin.
std::string AllowListPatternOf(std::string_view origin);

// A fresh random value (32 hex digits) that only the injected script knows.
std::string MakeNonce();

// The text that starts every bridge call: a reserved word and the nonce.
std::string CallPrefix(std::string_view nonce);

// JavaScript source, run at document start, that defines
// window.external.AppLogin(text) in documents of `origins` only. The call
// becomes confirm(CallPrefix(nonce) + WHO + " " + text), whose answer is the
// result; WHO is location.origin, then a comma and each origin of
// location.ancestorOrigins (the parent first), read at document start. Their
// window.open is announced the same way before ("open") and after ("done")
// each call (see MatchWindowOpen), and so are their alert, confirm and
// prompt (see MatchDialog).
std::string UserScriptSource(const std::vector<std::string>& origins, std::string_view nonce);

// JavaScript source, run at document start in every frame, that gives
// documents of any other origin a window.external.AppLogin that starts
// nothing: it calls confirm(RefusalPrefix() + location.origin), so the
// launcher can log the refusal, and returns false. Without it the call would
// throw in the page and the launcher would never hear of it. Their alert,
// confirm and prompt announce themselves first, with `dialogNonce` (see
// MatchForeignDialog).
std::string RefusalScriptSource(const std::vector<std::string>& origins,
                                std::string_view dialogNonce);

// The name of the script message a frame sends when its document has loaded.
inline constexpr char kFrameLoadMessage[] = "krnFrameLoad";
// JavaScript source, run at document start in every frame, that sends
// `nonce` as the message kFrameLoadMessage when a frame's (not the top
// page's) document has loaded.
std::string FrameLoadScriptSource(std::string_view nonce);

// A bridge call: the calling document's origin and its ancestors' (the
// parent first), as its script read them from location, and the argument.
struct Call {
    std::string origin;
    std::vector<std::string> ancestors;
    std::string argument;
};
// The call when `message` is one, else nothing.
std::optional<Call> MatchCall(std::string_view message, std::string_view nonce);

// An announcement of window.open in a launcher document: `origin` and
// "open" (a call begins) or "done" (it returned).
std::optional<Call> MatchWindowOpen(std::string_view message, std::string_view nonce);

// An announcement of alert, confirm or prompt in a launcher document, as for
// window.open: "open" (the dialog comes next) or "done".
std::optional<Call> MatchDialog(std::string_view message, std::string_view nonce);

// An announcement of a dialog in a document of another origin: its origin
// and ancestors, as the refusal script read them before any page script. A
// page that takes a dialog from elsewhere (a fresh frame) is not announced.
std::optional<Call> MatchForeignDialog(std::string_view message, std::string_view nonce);

// The origin a refused document reported, when `message` is a refusal.
std::optional<std::string> MatchRefusal(std::string_view message);

}  // namespace bridge
