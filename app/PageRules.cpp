// The launcher page's rules.
#include "app/PageRules.h"

#include <algorithm>
#include <optional>

#include "app/WebAddress.h"
#include "platform/CodePage.h"
#include "util/Text.h"

namespace {

// Decides what the launcher page and its frames may do by comparing origins as plain strings. The
// constructor checks the page's address once and builds the list of launcher origins, which no
// later call changes. The const queries all come down to IsLauncherOrigin on that list, so a
// refused address leaves it empty and they treat every document as foreign.
constexpr unsigned kPageUrlText = 148;

}  // namespace

PageRules::PageRules(std::string address) : address_(std::move(address)) {
    const std::optional<WebAddress> parsed = ParseWebAddress(address_);
    if (!parsed || parsed->Origin().empty()) {
        refusal_ = "not an absolute http or https address";
    } else if (parsed->hasUserinfo) {
        refusal_ = "the address carries credentials";
    } else if (address_.find('\\') != std::string::npos) {
        refusal_ = "the address holds a backslash";
    }
    // From here on parsed holds a value, since the first test above refuses a failed parse.
    if (!refusal_.empty()) return;
    origin_ = parsed->Origin();
    launcher_origins_.push_back(origin_);
    if (parsed->scheme == "http" && parsed->EffectivePort() == 80) {
        launcher_origins_.push_back("https://" + parsed->host);
    }
}

PageRules PageRules::ForLauncherPage() {
    return PageRules(platform::WideToUtf8(LoadAppString(kPageUrlText)).value_or(""));
}

bool PageRules::IsLauncherOrigin(std::string_view origin) const {
    // The match is exact and case-sensitive; an empty origin, meaning unknown, never matches.
    return !origin.empty() && std::find(launcher_origins_.begin(), launcher_origins_.end(),
                                        origin) != launcher_origins_.end();
}

bool PageRules::IsLaunchersDocument(std::string_view frameOrigin,
                                    const std::vector<std::string>& ancestorOrigins,
                                    std::string_view topOrigin) const {
    // all_of is true for an empty list, so a top document is judged by the other two tests alone.
    return IsLauncherOrigin(frameOrigin) && IsLauncherOrigin(topOrigin) &&
           std::all_of(ancestorOrigins.begin(), ancestorOrigins.end(),
                       [this](const std::string& origin) { return IsLauncherOrigin(origin); });
}

bool PageRules::MayCallAppLoginFromAnyFrame(const std::vector<std::string>& frameOrigins,
                                            std::string_view topOrigin) const {
    return IsLauncherOrigin(topOrigin) &&
           std::all_of(frameOrigins.begin(), frameOrigins.end(),
                       [this](const std::string& origin) { return IsLauncherOrigin(origin); });
}

PageRules::Window PageRules::NewWindow(std::string_view address, bool userGesture,
                                       std::string_view requesterOrigin) const {
    // Blank comes first: about:blank names no web origin and would otherwise end as kNotWeb.
    if (IsBlank(address)) return Window::kBlank;
    // Tested before the gesture, so even a click cannot open such an address.
    if (OriginOf(address).empty()) return Window::kNotWeb;
    if (userGesture || IsLauncherOrigin(requesterOrigin)) return Window::kOpen;
    return Window::kNoGesture;
}

bool PageRules::MayCatchBlankWindow(std::string_view requesterOrigin, std::size_t waiting) const {
    return waiting < kMaxPopupCatchers && IsLauncherOrigin(requesterOrigin);
}

bool PageRules::IsBlank(std::string_view address) {
    if (address.empty()) return true;
    constexpr std::string_view kBlank = "about:blank";
    if (address.size() < kBlank.size()) return false;
    for (std::size_t i = 0; i < kBlank.size(); ++i) {
        const char c = address[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kBlank[i]) {
            return false;
        }
    }
    // "ABOUT:BLANK#a" passes and "about:blankx" does not; the size test keeps the index in range.
    return address.size() == kBlank.size() || address[kBlank.size()] == '?' ||
           address[kBlank.size()] == '#';
}
