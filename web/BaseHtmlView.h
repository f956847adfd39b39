// The embedded page view (a WebKit view in the main dialog) and the page's
// bridge to the launcher, window.external.AppLogin.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/Text.h"

class MainDlg;
class HtmlViewHost;
struct _WebKitWebView;

class CBaseHtmlView {
public:
    CBaseHtmlView();
    ~CBaseHtmlView();
    CBaseHtmlView(const CBaseHtmlView&) = delete;
    CBaseHtmlView& operator=(const CBaseHtmlView&) = delete;

    // Creates the view in place of the dialog's page frame and starts loading
    // the launcher page. False when the view could not be made.
    bool CreateInDialog(MainDlg& dialog);
    // The same in any host window.
    bool CreateInHost(std::unique_ptr<HtmlViewHost> host);

    // The page's one scriptable method: starts the game for the login in
    // `param` (base64) and closes the main window. True when the game was
    // started; the window then closes as soon as the page has its answer.
    bool AppLogin(const std::wstring& param);

    // Loads the launcher page (again).
    void Navigate();

    _WebKitWebView* WebView() const { return m_webView; }

private:
    // The WebKit signal handlers, in BaseHtmlView.cpp.
    struct Signals;
    friend struct Signals;

    bool CallFromLauncherPage() const;
    // Logs a refused AppLogin call, once per load of the page.
    void LogRefusedCall(const std::string& origin);
    // A hidden view that takes a window opened without an address and hands
    // its first real address to the default browser; nothing when too many
    // are waiting already.
    _WebKitWebView* NewPopupCatcher();
    // Ends a popup catcher from the main loop.
    void DropPopupCatcher(_WebKitWebView* catcher);
    // Closes the main window from the main loop once the current call is over.
    bool ScheduleClose();

    wchar_t m_szUrl[kPathCapacity] = {};
    std::unique_ptr<HtmlViewHost> m_pParent;
    _WebKitWebView* m_webView = nullptr;
    std::string m_origin;  // the launcher page's origin, the only one given the bridge
    std::string m_nonce;   // known to the injected script only
    unsigned m_closeSource = 0;
    bool m_refusalLogged = false;                  // this load logged a refused AppLogin
    bool m_windowRefusalLogged = false;            // this load logged a refused new window
    std::vector<_WebKitWebView*> m_popupCatchers;  // each holds one reference
};
