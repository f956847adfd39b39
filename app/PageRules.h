// The launcher page's rules, the same for every front: its address (text 148,
// KRN_PAGE_URL) and origin, which documents may call AppLogin or show script
// dialogs, which requests may open the player's browser, which windows opened
// without an address may be caught until they get one, and that the page
// saves no files. The page views only ask.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class PageRules {
public:
    // Windows opened without an address that may wait for theirs at one time.
    static constexpr std::size_t kMaxPopupCatchers = 4;

    // The rules for the page at `address` (UTF-8). An address that is not
    // absolute http(s), or carries credentials or a backslash, gives no
    // launcher origin: no document gets AppLogin and Refusal() says why.
    explicit PageRules(std::string address);
    // The rules for the launcher page, text 148.
    static PageRules ForLauncherPage();

    const std::string& PageAddress() const { return address_; }
    // Empty when the address was refused.
    const std::string& PageOrigin() const { return origin_; }
    const std::string& Refusal() const { return refusal_; }
    // The launcher's origins: the page's own and, for an http page on port
    // 80, https on port 443 of the same host (where a publisher's server
    // redirects the page). Empty when the address was refused.
    const std::vector<std::string>& LauncherOrigins() const { return launcher_origins_; }
    bool IsLauncherOrigin(std::string_view origin) const;

    // A document of `frameOrigin` whose ancestors, from its parent up to the
    // top document, have `ancestorOrigins` (empty for the top document), in a
    // view whose top document has `topOrigin` (the view's own reading of its
    // address): the launcher's own document when it and every ancestor are of
    // the launcher's origins. So neither a foreign frame in the launcher page,
    // nor the launcher page inside a foreign frame, nor the launcher page
    // framed by a foreign page counts.
    bool IsLaunchersDocument(std::string_view frameOrigin,
                             const std::vector<std::string>& ancestorOrigins,
                             std::string_view topOrigin) const;
    // Only the launcher's own documents may call AppLogin.
    bool MayCallAppLogin(std::string_view frameOrigin,
                         const std::vector<std::string>& ancestorOrigins,
                         std::string_view topOrigin) const {
        return IsLaunchersDocument(frameOrigin, ancestorOrigins, topOrigin);
    }
    // alert, confirm and prompt show only for the launcher's own documents;
    // any other document's return at once as if dismissed (prompt: null), so
    // a frame cannot ask the player for anything in the launcher's name.
    bool MayShowScriptDialog(std::string_view frameOrigin,
                             const std::vector<std::string>& ancestorOrigins,
                             std::string_view topOrigin) const {
        return IsLaunchersDocument(frameOrigin, ancestorOrigins, topOrigin);
    }

    // The launcher page has no business saving files: every download a
    // document starts (an attachment, a type the view does not show, a
    // download link) is cancelled before it writes a byte, whoever asked.
    static constexpr bool MayDownload() { return false; }

    // A call of AppLogin (or a dialog) whose document the view cannot tell
    // (the browser named no caller): allowed only when the top document and
    // every frame document the page holds (`frameOrigins`) are the launcher's.
    bool MayCallAppLoginFromAnyFrame(const std::vector<std::string>& frameOrigins,
                                     std::string_view topOrigin) const;

    enum class Window {
        kOpen,       // hand the address to the player's browser
        kBlank,      // no address yet: catch the window (see MayCatchBlankWindow)
        kNotWeb,     // not an http(s) address: nothing opens
        kNoGesture,  // a document not of the launcher's origin asked without a click
    };
    // A request for a new window at `address`. `userGesture`: the player's
    // click or key led to it; `requesterOrigin`: the origin of the document
    // that asked (empty when unknown, which counts as foreign).
    Window NewWindow(std::string_view address, bool userGesture,
                     std::string_view requesterOrigin) const;
    // A window opened without an address by a document of `requesterOrigin`
    // may be caught (held until its first address, which then goes through
    // NewWindow) while fewer than kMaxPopupCatchers wait: the launcher's
    // documents only, so a foreign frame cannot use them up.
    bool MayCatchBlankWindow(std::string_view requesterOrigin, std::size_t waiting) const;

    // "", "about:blank" (any case, with a query or fragment).
    static bool IsBlank(std::string_view address);

private:
    std::string address_;
    std::string origin_;
    std::string refusal_;
    std::vector<std::string> launcher_origins_;
};
