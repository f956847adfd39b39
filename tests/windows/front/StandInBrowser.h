// A stand-in for the system's web browser control, for the front's tests:
// registered in the test process for the control's class (CLSID_WebBrowser),
// so the real CBaseHtmlView hosts it as it hosts the control. It renders
// nothing; the test fires the control's events at the view's sink and calls
// what the view gives the control (its site, window.external) as the control
// does, and reads back what the view asked of it.
#pragma once

#include <windows.h>

#include <exdisp.h>
#include <ole2.h>

#include <string>
#include <vector>

namespace testsupport {

class StandInBrowser;

// While it lives, CoCreateInstance(CLSID_WebBrowser) in this process makes
// a stand-in (the thread must be in a single-threaded apartment).
class StandInBrowserClass {
public:
    StandInBrowserClass();
    ~StandInBrowserClass();
    StandInBrowserClass(const StandInBrowserClass&) = delete;
    StandInBrowserClass& operator=(const StandInBrowserClass&) = delete;
    bool ok() const { return cookie_ != 0; }
    // The stand-in made last; null before the view made one.
    StandInBrowser* last() const;
    // How many stand-ins were made in this process so far.
    int made() const;

private:
    DWORD cookie_ = 0;
};

// What the view did with the control, and the control's side of the events.
class StandInBrowser {
public:
    virtual ~StandInBrowser() = default;

    // The view's client site (IOleClientSite), null once it let go.
    virtual IOleClientSite* site() const = 0;
    // The view's event sink (DWebBrowserEvents2), null once it unadvised.
    virtual IDispatch* events() const = 0;
    // The control's window in place (a child of the host), null before.
    virtual HWND window() const = 0;
    // The frame the view gave in GetWindowContext (null when none).
    virtual IOleInPlaceFrame* frame() const = 0;
    // Addresses the view navigated to, in order.
    virtual const std::vector<std::wstring>& navigations() const = 0;
    // Key messages the view passed to TranslateAccelerator.
    virtual const std::vector<UINT>& keys() const = 0;
    // The top document's object as events name it (the control itself).
    virtual IDispatch* top() = 0;
    // The document shown from now on (get_LocationURL).
    virtual void SetLocation(const std::wstring& url) = 0;
};

// Runs after each Navigate of a stand-in (the launcher's own stand-in logs
// in through it, standin_browser.cpp); none by default.
using NavigateHook = void (*)(StandInBrowser& browser, const std::wstring& url);
void SetNavigateHook(NavigateHook hook);
// The class object that makes stand-ins, with their window class registered:
// for a library that serves the control's class to another program.
IClassFactory* StandInBrowserFactory();

// Calls the sink's Invoke for `id` with `args` given in the order of the
// event's declaration (Invoke receives them reversed, as the control sends
// them). The variants stay the caller's.
HRESULT FireEvent(IDispatch* sink, DISPID id, std::vector<VARIANT> args);

// Calls window.external.AppLogin(text) as script does: GetIDsOfNames, then
// Invoke with a text, or InvokeEx naming `caller` when one is given. The
// call's answer goes to `result`; the first failure is returned.
HRESULT InvokeAppLogin(IDispatch* external, const std::wstring& text, IServiceProvider* caller,
                       VARIANT* result);

// The same call; the boolean answer.
bool CallAppLogin(IDispatch* external, const std::wstring& text);

// The same call through IDispatchEx::InvokeEx, as a script engine that names
// its caller makes it: the caller's window service (SID_SHTMLWindow) gives a
// window whose location is `callerUrl`, the calling document's address, and
// whose parents are at `ancestorUrls` (the parent first; an empty address is
// a window that refuses its location, as one of another origin does).
bool CallAppLoginFrom(IDispatch* external, const std::wstring& text, const std::wstring& callerUrl,
                      const std::vector<std::wstring>& ancestorUrls = {});

}  // namespace testsupport
