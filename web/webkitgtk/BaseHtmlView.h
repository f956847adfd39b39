// The embedded page view (a WebKit view in the main dialog) and the page's
// bridge to the launcher, window.external.AppLogin.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/LoginBridge.h"
#include "web/webkitgtk/BridgeScript.h"

class HtmlViewHost;
struct _WebKitWebView;
struct _WebKitUserContentManager;
struct _WebKitWebContext;

class CBaseHtmlView : private PageHost {
public:
    // The view delivers the page's AppLogin calls and its load events to
    // `bridge`, which decides them.
    explicit CBaseHtmlView(LoginBridge& bridge);
    ~CBaseHtmlView();
    CBaseHtmlView(const CBaseHtmlView&) = delete;
    CBaseHtmlView& operator=(const CBaseHtmlView&) = delete;

    // Creates the view in place of the host window's page frame and starts
    // loading the launcher page. False when the view could not be made.
    bool CreateInHost(std::unique_ptr<HtmlViewHost> host);

    // The page's one scriptable method (see LoginBridge::AppLogin).
    bool AppLogin(const std::wstring& param) { return m_bridge.AppLogin(*this, param); }

    // Loads the launcher page (again).
    void Navigate() override;

    _WebKitWebView* WebView() const { return m_webView; }

private:
    // The WebKit signal handlers, in BaseHtmlView.cpp.
    struct Signals;
    friend struct Signals;

    // The origin of the document the view shows.
    std::string DocumentOrigin() const;
    // The rest of what the bridge needs of the view and its window.
    void ShowWarningBox(const std::wstring& caption, const std::wstring& text,
                        std::function<void()> closed) override;
    std::int64_t MainWindowHandle() override;
    // A hidden view that takes a window opened without an address and hands
    // its first real address to the default browser.
    _WebKitWebView* NewPopupCatcher();
    // Ends a popup catcher from the main loop.
    void DropPopupCatcher(_WebKitWebView* catcher);
    // Closes the main window from the main loop once the current call is over.
    bool ScheduleClose() override;

    LoginBridge& m_bridge;
    std::unique_ptr<HtmlViewHost> m_pParent;
    _WebKitWebView* m_webView = nullptr;
    _WebKitUserContentManager* m_content = nullptr;  // one reference
    _WebKitWebContext* m_context = nullptr;          // one reference, for its downloads
    std::string m_nonce;                             // known to the injected script only
    std::string m_loadNonce;                         // known to the frames' load script only
    std::string m_dialogNonce;                       // known to the other origins' script only
    std::string m_windowOpener;                  // origin of a launcher document inside window.open
    std::optional<bridge::Call> m_dialogCaller;  // the launcher document of the next dialog
    std::optional<bridge::Call> m_foreignDialog;  // another origin's document of the next dialog
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // for late box answers
    unsigned m_closeSource = 0;
    std::vector<_WebKitWebView*> m_popupCatchers;  // each holds one reference
};
