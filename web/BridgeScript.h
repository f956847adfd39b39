// The user script that gives the launcher page window.external.AppLogin, and
// the checks that tell its calls apart from any other confirm() dialog.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bridge {

// The web origin of an absolute http or https address: lower-case scheme and
// host, the port only when it is not the scheme's default ("http://a.b:81").
// Empty when the address is not http(s) or cannot be parsed.
std::string OriginOf(std::string_view url);

// WebKit's URL pattern that covers every document of `origin`'s scheme and
// host ("http://a.b/*"); empty for an empty origin.
std::string AllowListPatternOf(std::string_view origin);

// A fresh random value (32 hex digits) that only the injected script knows.
std::string MakeNonce();

// The text that starts every bridge call: a reserved word and the nonce.
std::string CallPrefix(std::string_view nonce);

// JavaScript source, run at document start, that defines
// window.external.AppLogin(text) in documents of `origin` only. The call
// becomes confirm(CallPrefix(nonce) + text), whose answer is the result.
std::string UserScriptSource(std::string_view origin, std::string_view nonce);

// JavaScript source, run at document start in every frame, that gives
// documents of any other origin a window.external.AppLogin that starts
// nothing: it calls confirm(RefusalPrefix() + location.origin), so the
// launcher can log the refusal, and returns false. Without it the call would
// throw in the page and the launcher would never hear of it.
std::string RefusalScriptSource(std::string_view origin);

// The argument of a bridge call when `message` is one, else nothing.
std::optional<std::string> MatchCall(std::string_view message, std::string_view nonce);

// The origin a refused document reported, when `message` is a refusal.
std::optional<std::string> MatchRefusal(std::string_view message);

}  // namespace bridge
