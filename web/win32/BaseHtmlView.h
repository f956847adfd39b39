// The page view on Windows: the system's web browser control, hosted through
// COM in a child area of the main dialog. It delivers the page's AppLogin
// calls (window.external) and the load events to LoginBridge, and sends new
// windows to the default browser. When the control cannot be made (a system
// without a browser engine), Create logs why and fails; the dialog works on
// without a page.
#pragma once

#include <windows.h>

#include <servprov.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/LoginBridge.h"
#include "web/win32/AppLoginDispatch.h"

// Posted to the host window when the page's call wants the window closed: the
// host destroys itself then, once the call has returned.
inline constexpr UINT kBrowserCloseHost = WM_APP + 40;

class CBaseHtmlView final : public PageHost {
public:
    explicit CBaseHtmlView(LoginBridge& bridge);
    ~CBaseHtmlView() override;
    CBaseHtmlView(const CBaseHtmlView&) = delete;
    CBaseHtmlView& operator=(const CBaseHtmlView&) = delete;

    // Puts the control into `host` and loads the launcher page (string 148).
    bool Create(HWND host);
    // Lets go of the control (before the host window goes).
    void Close();

    // PageHost
    void Navigate() override;
    bool ScheduleClose() override;
    void ShowWarningBox(const std::wstring& caption, const std::wstring& text,
                        std::function<void()> closed) override;
    std::int64_t MainWindowHandle() override;

    // The address of the document the control shows; empty without one.
    std::wstring LocationUrl() const;
    // The origins an AppLogin call is judged by: the caller's document (as
    // the script engine names it, else any frame the page holds) and the top
    // document.
    AppLoginOrigins OriginsOfCall(IServiceProvider* caller) const;
    // Whether an alert or confirm of the page shows (the control does not say
    // which document asked); one that does not is logged.
    bool ShowsScriptDialog();
    // A new window as the page rules decide it: the player's browser,
    // nothing, or for a window without an address a hidden catcher put in
    // `newWindow` (when given); true when a catcher took the window.
    bool OnNewWindow(const std::wstring& address, bool byThePlayer,
                     const std::string& requesterOrigin, IDispatch** newWindow);

    // Gives the keyboard to the page: the control is made UI-active and its
    // window takes the focus. False when there is no page.
    bool TakeFocus();
    // A key message for the page's window or its children goes to the
    // control's TranslateAccelerator first (Tab between fields, Enter,
    // Ctrl+C and Ctrl+V). True when the control took it: the message is
    // then neither translated nor dispatched.
    bool TranslateAccelerator(MSG& message);

    struct Site;
    struct Catcher;

private:
    // The origins of this load's frames.
    std::vector<std::string> FrameOrigins() const;
    // The control's own window while it is in place; null otherwise.
    HWND ControlWindow() const;

    LoginBridge& bridge_;
    HWND host_ = nullptr;
    std::wstring url_;
    std::wstring last_navigation_;  // the address of the last BeforeNavigate2
    Site* site_ = nullptr;          // COM-counted; this holds one reference
    // Releases the catchers that are done, or all of them.
    void DropCatchers(bool all);

    std::map<IUnknown*, std::string> frame_origins_;  // this load's frames, by COM identity
    std::vector<Catcher*> catchers_;                  // each holds one reference
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for late box answers
};
