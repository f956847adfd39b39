// Hosting the web browser control: the site objects it asks its container
// for (client site, in-place site and frame, UI handler with window.external)
// and the sink of its events.
#include "web/win32/BaseHtmlView.h"

#include <activscp.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtmhst.h>
#include <mshtml.h>
#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/DialogLayout.h"
#include "app/WebAddress.h"
#include "log/Log.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "web/win32/AppLoginDispatch.h"

namespace {

// NewWindow3's flags that say the player asked for the window: a click or key
// (NWMF_USERINITED), a shift-click (NWMF_USERREQUESTED), leave given through
// the pop-up bar (NWMF_USERALLOWED).
constexpr DWORD kNewWindowByThePlayer = 0x2 | 0x80 | 0x100;

// The text of an event argument: a BSTR, also behind VT_BYREF or a VARIANT*.
std::wstring ArgumentText(const VARIANT& value) {
    const VARIANT* v = &value;
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal != nullptr) v = v->pvarVal;
    if (v->vt == VT_BSTR && v->bstrVal != nullptr) return {v->bstrVal, SysStringLen(v->bstrVal)};
    if (v->vt == (VT_BYREF | VT_BSTR) && v->pbstrVal != nullptr && *v->pbstrVal != nullptr) {
        return {*v->pbstrVal, SysStringLen(*v->pbstrVal)};
    }
    return {};
}

std::string OriginOfWide(const std::wstring& url) {
    return OriginOf(platform::WideToUtf8(url).value_or(""));
}

// The COM identity of an object (no reference kept): frames are told apart by it.
IUnknown* Identity(IUnknown* object) {
    IUnknown* identity = nullptr;
    if (object == nullptr ||
        FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)))) {
        return nullptr;
    }
    identity->Release();
    return identity;
}

// Ancestors followed at most; a deeper document counts as foreign.
constexpr int kMaxFrameDepth = 32;

// The address of `window`'s document; empty when the window does not give it
// (a document of another origin than its frame's caller).
std::wstring WindowUrl(IHTMLWindow2* window) {
    std::wstring url;
    IHTMLLocation* location = nullptr;
    if (SUCCEEDED(window->get_location(&location)) && location != nullptr) {
        BSTR href = nullptr;
        if (SUCCEEDED(location->get_href(&href)) && href != nullptr) {
            url.assign(href, SysStringLen(href));
        }
        SysFreeString(href);
        location->Release();
    }
    return url;
}

// The window whose script made a call, when the script engine names its
// caller: the browser's window service, else the script site's "window"
// item. Null when neither gives one.
IHTMLWindow2* CallerWindow(IServiceProvider* caller) {
    if (caller == nullptr) return nullptr;
    IHTMLWindow2* window = nullptr;
    if (SUCCEEDED(caller->QueryService(SID_SHTMLWindow, IID_IHTMLWindow2,
                                       reinterpret_cast<void**>(&window))) &&
        window != nullptr) {
        return window;
    }
    window = nullptr;
    IActiveScriptSite* site = nullptr;
    if (SUCCEEDED(caller->QueryService(IID_IActiveScriptSite, IID_IActiveScriptSite,
                                       reinterpret_cast<void**>(&site))) &&
        site != nullptr) {
        IUnknown* item = nullptr;
        wchar_t name[] = L"window";
        if (SUCCEEDED(site->GetItemInfo(name, SCRIPTINFO_IUNKNOWN, &item, nullptr)) &&
            item != nullptr) {
            item->QueryInterface(IID_IHTMLWindow2, reinterpret_cast<void**>(&window));
            item->Release();
        }
        site->Release();
    }
    return window;
}

// The addresses of the calling document and of each ancestor (the parent
// first, up to the top document, whose parent is itself), when the script
// engine names the caller. An ancestor that does not give its address, or
// one the chain cannot reach, is an empty address.
std::optional<std::vector<std::wstring>> CallerChain(IServiceProvider* caller) {
    IHTMLWindow2* window = CallerWindow(caller);
    if (window == nullptr) return std::nullopt;
    std::vector<std::wstring> chain{WindowUrl(window)};
    for (int depth = 0;; ++depth) {
        IHTMLWindow2* parent = nullptr;
        if (FAILED(window->get_parent(&parent)) || parent == nullptr || depth == kMaxFrameDepth) {
            if (parent != nullptr) parent->Release();
            chain.emplace_back();
            break;
        }
        const bool top = Identity(parent) == Identity(window);
        if (!top) chain.push_back(WindowUrl(parent));
        window->Release();
        window = parent;
        if (top) break;
    }
    window->Release();
    return chain;
}

// An HRESULT as the system's documentation writes it.
std::string HresultText(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

// An event sink's IDispatch: the events arrive by Invoke alone, with no type
// information to give.
struct EventDispatch : public IDispatch {
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count != nullptr) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info != nullptr) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
};

constexpr dialog_layout::Rect kPage = dialog_layout::kPageRect;
constexpr RECT kViewRect{kPage.x, kPage.y, kPage.x + kPage.width, kPage.y + kPage.height};

}  // namespace

// Every interface the control asks its container for, on one object. It lives
// as long as the control holds it; the view holds one reference.
struct CBaseHtmlView::Site final : public IOleClientSite,
                                   public IOleInPlaceSite,
                                   public IOleInPlaceFrame,
                                   public IDocHostUIHandler,
                                   public IDocHostShowUI,
                                   public EventDispatch {
    explicit Site(CBaseHtmlView& owner) : view(&owner) {}

    CBaseHtmlView* view;  // null once the view let go
    HWND host = nullptr;
    IOleObject* object = nullptr;
    IWebBrowser2* browser = nullptr;
    IDispatch* external = nullptr;
    IConnectionPoint* events = nullptr;
    // The control's object for keys while it is UI-active (SetActiveObject).
    IOleInPlaceActiveObject* active = nullptr;
    DWORD cookie = 0;
    std::atomic<ULONG> references{1};

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite)) {
            *out = static_cast<IOleClientSite*>(this);
        } else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceSite)) {
            *out = static_cast<IOleInPlaceSite*>(this);
        } else if (IsEqualIID(iid, IID_IOleInPlaceUIWindow) ||
                   IsEqualIID(iid, IID_IOleInPlaceFrame)) {
            *out = static_cast<IOleInPlaceFrame*>(this);
        } else if (IsEqualIID(iid, IID_IDocHostUIHandler)) {
            *out = static_cast<IDocHostUIHandler*>(this);
        } else if (IsEqualIID(iid, __uuidof(IDocHostShowUI))) {
            *out = static_cast<IDocHostShowUI*>(this);
        } else if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, DIID_DWebBrowserEvents2)) {
            *out = static_cast<IDispatch*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references;
        if (left == 0) delete this;
        return left;
    }

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
        if (moniker != nullptr) *moniker = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override {
        if (container != nullptr) *container = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (of the in-place site and the frame alike: the dialog),
    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        if (window == nullptr) return E_POINTER;
        *window = host;
        return host != nullptr ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame,
                                               IOleInPlaceUIWindow** document, LPRECT position,
                                               LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
        // The dialog is the control's frame; it has no document window.
        if (frame != nullptr) {
            *frame = static_cast<IOleInPlaceFrame*>(this);
            AddRef();
        }
        if (document != nullptr) *document = nullptr;
        if (position != nullptr) *position = kViewRect;
        if (clip != nullptr) *clip = kViewRect;
        if (info != nullptr) {
            info->fMDIApp = FALSE;
            info->hwndFrame = host;
            info->haccel = nullptr;
            info->cAccelEntries = 0;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT rect) override {
        IOleInPlaceObject* inPlace = nullptr;
        if (object != nullptr && SUCCEEDED(object->QueryInterface(
                                     IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
            inPlace->SetObjectRects(rect, rect);
            inPlace->Release();
        }
        return S_OK;
    }

    // IOleInPlaceUIWindow, IOleInPlaceFrame: the dialog has no menus, tool
    // bars or status bar to share; it keeps the active object for the keys.
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override {
        return INPLACE_E_NOTOOLSPACE;
    }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject* activeObject,
                                              LPCOLESTR) override {
        if (activeObject != nullptr) activeObject->AddRef();
        if (active != nullptr) active->Release();
        active = activeObject;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IDocHostUIHandler: window.external; the browser keeps its own context
    // menu, scroll bars and keys.
    HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* info) override {
        if (info == nullptr) return E_POINTER;
        info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER;
        info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                     IOleInPlaceFrame*, IOleInPlaceUIWindow*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE HideUI() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UpdateUI() override { return S_OK; }
    // Of the frame and the UI handler alike.
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, const GUID*, DWORD) override {
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR* key, DWORD) override {
        if (key != nullptr) *key = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget*, IDropTarget** target) override {
        if (target != nullptr) *target = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetExternal(IDispatch** dispatch) override {
        if (dispatch == nullptr) return E_POINTER;
        *dispatch = external;
        if (external == nullptr) return E_NOTIMPL;
        external->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
        if (out != nullptr) *out = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject*, IDataObject** out) override {
        if (out != nullptr) *out = nullptr;
        return S_FALSE;
    }

    // IDocHostShowUI: the page's alert and confirm (the control's own prompt
    // dialog does not come here). S_FALSE lets the control show its box;
    // S_OK with IDCANCEL is a dialog dismissed at once.
    HRESULT STDMETHODCALLTYPE ShowMessage(HWND, LPOLESTR, LPOLESTR, DWORD, LPOLESTR, DWORD,
                                          LRESULT* result) override {
        if (view == nullptr || view->ShowsScriptDialog()) return S_FALSE;
        if (result != nullptr) *result = IDCANCEL;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ShowHelp(HWND, LPOLESTR, UINT, DWORD, POINT, IDispatch*) override {
        return S_FALSE;
    }

    // IDispatch: the control's events (DWebBrowserEvents2), by Invoke.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        if (view == nullptr || params == nullptr) return S_OK;
        switch (id) {
            case DISPID_BEFORENAVIGATE2:
                // (pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel)
                if (params->cArgs != 7) break;
                // The control names no address when it turns a navigation
                // into a download: the last one is logged.
                view->last_navigation_ = ArgumentText(params->rgvarg[5]);
                if (IsTopLevel(params->rgvarg[6])) {
                    view->bridge_.OnLoadStarted();
                    view->frame_origins_.clear();
                    // Windows the last page opened without ever giving an address.
                    view->DropCatchers(true);
                } else if (params->rgvarg[6].vt == VT_DISPATCH) {
                    // A frame counts by where it goes from the start.
                    view->frame_origins_[Identity(params->rgvarg[6].pdispVal)] =
                        OriginOfWide(ArgumentText(params->rgvarg[5]));
                }
                break;
            case DISPID_DOCUMENTCOMPLETE:
                // (pDisp, URL): every document, the top page's and each frame's.
                if (params->cArgs != 2) break;
                if (!IsTopLevel(params->rgvarg[1]) && params->rgvarg[1].vt == VT_DISPATCH) {
                    view->frame_origins_[Identity(params->rgvarg[1].pdispVal)] =
                        OriginOfWide(ArgumentText(params->rgvarg[0]));
                }
                view->bridge_.OnLoadFinished();
                break;
            case DISPID_NEWWINDOW3:
                // (ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl)
                if (params->cArgs == 5) {
                    const VARIANT& flags = params->rgvarg[2];
                    const DWORD bits = flags.vt == VT_I4 || flags.vt == VT_UI4 ? flags.ulVal : 0;
                    IDispatch** newWindow = params->rgvarg[4].vt == (VT_BYREF | VT_DISPATCH)
                                                ? params->rgvarg[4].ppdispVal
                                                : nullptr;
                    // A new window never opens inside the launcher; only a
                    // catcher may stand for one.
                    const bool caught = view->OnNewWindow(
                        ArgumentText(params->rgvarg[0]), (bits & kNewWindowByThePlayer) != 0,
                        OriginOfWide(ArgumentText(params->rgvarg[1])), newWindow);
                    if (params->rgvarg[3].vt == (VT_BYREF | VT_BOOL)) {
                        *params->rgvarg[3].pboolVal = caught ? VARIANT_FALSE : VARIANT_TRUE;
                    }
                }
                break;
            case DISPID_FILEDOWNLOAD:
                // (ActiveDocument, Cancel): a response the control would save
                // (or hand to a download box); a document shown in place is
                // not a download.
                if (params->cArgs == 2 && params->rgvarg[0].vt == (VT_BYREF | VT_BOOL) &&
                    !(params->rgvarg[1].vt == VT_BOOL &&
                      params->rgvarg[1].boolVal == VARIANT_TRUE)) {
                    view->bridge_.OnDownload(
                        platform::WideToUtf8(view->last_navigation_).value_or(""));
                    if (!PageRules::MayDownload()) *params->rgvarg[0].pboolVal = VARIANT_TRUE;
                }
                break;
            default:
                break;
        }
        return S_OK;
    }

    bool IsTopLevel(const VARIANT& frame) const {
        if (browser == nullptr || frame.vt != VT_DISPATCH || frame.pdispVal == nullptr) {
            return false;
        }
        IUnknown* mine = nullptr;
        IUnknown* theirs = nullptr;
        browser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&mine));
        frame.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&theirs));
        const bool same = mine != nullptr && mine == theirs;
        if (mine != nullptr) mine->Release();
        if (theirs != nullptr) theirs->Release();
        return same;
    }
};

// A window the launcher's page opened without an address (window.open(''),
// then w.location = url): a browser object that is never shown. Its first
// real address goes through the page rules, the navigation is cancelled and
// the catcher is done; the view releases it later, never inside its own event.
struct CBaseHtmlView::Catcher final : public EventDispatch {
    CBaseHtmlView* view = nullptr;  // null once done
    IWebBrowser2* browser = nullptr;
    IConnectionPoint* events = nullptr;
    DWORD cookie = 0;
    std::string opener;  // the launcher origin that opened it
    std::atomic<ULONG> references{1};

    static Catcher* Make(CBaseHtmlView& owner, const std::string& openerOrigin) {
        auto* catcher = new Catcher;
        catcher->view = &owner;
        catcher->opener = openerOrigin;
        IConnectionPointContainer* points = nullptr;
        if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWebBrowser2,
                                    reinterpret_cast<void**>(&catcher->browser))) ||
            catcher->browser == nullptr ||
            FAILED(catcher->browser->QueryInterface(IID_IConnectionPointContainer,
                                                    reinterpret_cast<void**>(&points)))) {
            catcher->browser = nullptr;
            catcher->Stop();
            catcher->Release();
            return nullptr;
        }
        if (FAILED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, &catcher->events)) ||
            FAILED(catcher->events->Advise(static_cast<IDispatch*>(catcher), &catcher->cookie))) {
            if (catcher->events != nullptr) catcher->events->Release();
            catcher->events = nullptr;
        }
        points->Release();
        if (catcher->events == nullptr) {
            catcher->Stop();
            catcher->Release();
            return nullptr;
        }
        catcher->browser->put_RegisterAsBrowser(VARIANT_TRUE);
        catcher->browser->put_Silent(VARIANT_TRUE);
        return catcher;
    }

    void Stop() {
        view = nullptr;
        if (events != nullptr) {
            events->Unadvise(cookie);
            events->Release();
            events = nullptr;
        }
        if (browser != nullptr) {
            browser->Stop();
            browser->Release();
            browser = nullptr;
        }
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch) &&
            !IsEqualIID(iid, DIID_DWebBrowserEvents2)) {
            return E_NOINTERFACE;
        }
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references;
        if (left == 0) delete this;
        return left;
    }

    // IDispatch: the hidden browser's events, by Invoke.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        if (params == nullptr) return S_OK;
        if (id == DISPID_BEFORENAVIGATE2 && params->cArgs == 7) {
            // (pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel)
            const std::wstring url = ArgumentText(params->rgvarg[5]);
            if (view != nullptr && PageRules::IsBlank(platform::WideToUtf8(url).value_or("x"))) {
                return S_OK;  // blank loads pass
            }
            CBaseHtmlView* owner = std::exchange(view, nullptr);
            if (owner != nullptr) owner->OnNewWindow(url, false, opener, nullptr);
            Cancel(params->rgvarg[0]);
        } else if (id == DISPID_NEWWINDOW3 && params->cArgs == 5) {
            Cancel(params->rgvarg[3]);
        } else if (id == DISPID_WINDOWCLOSING) {
            view = nullptr;  // the page closed it before giving an address
        }
        return S_OK;
    }

    static void Cancel(const VARIANT& flag) {
        if (flag.vt == (VT_BYREF | VT_BOOL)) *flag.pboolVal = VARIANT_TRUE;
    }

private:
    ~Catcher() = default;
};

CBaseHtmlView::CBaseHtmlView(LoginBridge& bridge) : bridge_(bridge) {}

CBaseHtmlView::~CBaseHtmlView() { Close(); }

bool CBaseHtmlView::Create(HWND host) {
    if (site_ != nullptr || host == nullptr) return false;
    host_ = host;
    url_ = platform::Utf8ToWide(bridge_.Page().PageAddress()).value_or(L"");

    site_ = new Site(*this);
    site_->host = host;
    site_->external = MakeAppLoginDispatch(
        bridge_, *this, [this](IServiceProvider* caller) { return OriginsOfCall(caller); });
    HRESULT result = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IOleObject, reinterpret_cast<void**>(&site_->object));
    if (FAILED(result)) {
        site_->object = nullptr;
        LOGI("web browser control not available: " << HresultText(result));
        Close();
        return false;
    }
    RECT rect = kViewRect;
    result = site_->object->SetClientSite(site_);
    if (SUCCEEDED(result)) {
        result = site_->object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, host, &rect);
    }
    if (SUCCEEDED(result)) {
        result = site_->object->QueryInterface(IID_IWebBrowser2,
                                               reinterpret_cast<void**>(&site_->browser));
    }
    if (FAILED(result)) {
        site_->browser = nullptr;
        LOGI("web browser control could not be placed: " << HresultText(result));
        Close();
        return false;
    }
    site_->browser->put_Left(kPage.x);
    site_->browser->put_Top(kPage.y);
    site_->browser->put_Width(kPage.width);
    site_->browser->put_Height(kPage.height);
    site_->browser->put_Silent(VARIANT_TRUE);

    IConnectionPointContainer* points = nullptr;
    if (SUCCEEDED(site_->browser->QueryInterface(IID_IConnectionPointContainer,
                                                 reinterpret_cast<void**>(&points)))) {
        if (SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, &site_->events)) &&
            FAILED(site_->events->Advise(static_cast<IDispatch*>(site_), &site_->cookie))) {
            site_->events->Release();
            site_->events = nullptr;
        }
        points->Release();
    }
    if (site_->events == nullptr) LOGI("web browser control gives no events");
    Navigate();
    return true;
}

void CBaseHtmlView::Close() {
    DropCatchers(true);
    if (site_ == nullptr) return;
    Site* site = site_;
    site_ = nullptr;
    site->view = nullptr;
    if (site->active != nullptr) {
        site->active->Release();
        site->active = nullptr;
    }
    if (site->events != nullptr) {
        site->events->Unadvise(site->cookie);
        site->events->Release();
        site->events = nullptr;
    }
    if (site->browser != nullptr) {
        site->browser->Stop();
        site->browser->Release();
        site->browser = nullptr;
    }
    if (site->object != nullptr) {
        site->object->Close(OLECLOSE_NOSAVE);
        site->object->SetClientSite(nullptr);
        site->object->Release();
        site->object = nullptr;
    }
    if (site->external != nullptr) {
        site->external->Release();
        site->external = nullptr;
    }
    site->Release();
}

void CBaseHtmlView::Navigate() {
    if (site_ == nullptr || site_->browser == nullptr) return;
    BSTR address = SysAllocString(url_.c_str());
    VARIANT empty;
    VariantInit(&empty);
    const HRESULT result = site_->browser->Navigate(address, &empty, &empty, &empty, &empty);
    SysFreeString(address);
    if (FAILED(result)) {
        LOGI("web page could not be loaded: " << HresultText(result));
    }
}

bool CBaseHtmlView::ScheduleClose() {
    // The page gets its answer first: the window goes once the call returned.
    return host_ != nullptr && PostMessageW(host_, kBrowserCloseHost, 0, 0) != FALSE;
}

void CBaseHtmlView::ShowWarningBox(const std::wstring& caption, const std::wstring& text,
                                   std::function<void()> closed) {
    // Never after this view is gone.
    platform::ShowWarningBoxFor(alive_, caption, text, std::move(closed));
}

AppLoginOrigins CBaseHtmlView::OriginsOfCall(IServiceProvider* caller) const {
    AppLoginOrigins origins;
    origins.top = OriginOfWide(LocationUrl());
    if (const std::optional<std::vector<std::wstring>> chain = CallerChain(caller)) {
        origins.frame = OriginOfWide(chain->front());
        for (std::size_t i = 1; i < chain->size(); ++i) {
            origins.ancestors.push_back(OriginOfWide((*chain)[i]));
        }
        return origins;
    }
    // The browser did not name the calling document: any frame may have
    // called, so the page's frames must all be the launcher's.
    const std::vector<std::string> frames = FrameOrigins();
    if (bridge_.Page().MayCallAppLoginFromAnyFrame(frames, origins.top)) {
        origins.frame = origins.top;
    } else {
        const auto foreign = std::find_if(
            frames.begin(), frames.end(),
            [this](const std::string& o) { return !bridge_.Page().IsLauncherOrigin(o); });
        origins.frame = foreign != frames.end() ? *foreign : std::string();
    }
    return origins;
}

std::vector<std::string> CBaseHtmlView::FrameOrigins() const {
    std::vector<std::string> frames;
    for (const auto& frame : frame_origins_) frames.push_back(frame.second);
    return frames;
}

bool CBaseHtmlView::ShowsScriptDialog() {
    // The control names no caller: the page's own dialogs show only while
    // every frame it holds is the launcher's.
    const std::string top = OriginOfWide(LocationUrl());
    const bool ours = bridge_.Page().MayCallAppLoginFromAnyFrame(FrameOrigins(), top);
    return bridge_.OnScriptDialog(ours ? top : std::string(), {}, top);
}

bool CBaseHtmlView::OnNewWindow(const std::wstring& address, bool byThePlayer,
                                const std::string& requesterOrigin, IDispatch** newWindow) {
    const PageRules::Window decision = bridge_.OnNewWindow(
        platform::WideToUtf8(address).value_or(""), byThePlayer, requesterOrigin);
    if (decision == PageRules::Window::kOpen) {
        ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    if (decision != PageRules::Window::kBlank || newWindow == nullptr) return false;
    DropCatchers(false);
    if (!bridge_.Page().MayCatchBlankWindow(requesterOrigin, catchers_.size())) return false;
    Catcher* catcher = Catcher::Make(*this, requesterOrigin);
    if (catcher == nullptr) return false;
    catchers_.push_back(catcher);
    *newWindow = catcher->browser;
    catcher->browser->AddRef();
    return true;
}

void CBaseHtmlView::DropCatchers(bool all) {
    for (auto at = catchers_.begin(); at != catchers_.end();) {
        if (!all && (*at)->view != nullptr) {
            ++at;
            continue;
        }
        (*at)->Stop();
        (*at)->Release();
        at = catchers_.erase(at);
    }
}

std::int64_t CBaseHtmlView::MainWindowHandle() { return reinterpret_cast<std::int64_t>(host_); }

HWND CBaseHtmlView::ControlWindow() const {
    if (site_ == nullptr || site_->object == nullptr) return nullptr;
    IOleInPlaceObject* inPlace = nullptr;
    HWND control = nullptr;
    if (SUCCEEDED(site_->object->QueryInterface(IID_IOleInPlaceObject,
                                                reinterpret_cast<void**>(&inPlace)))) {
        if (FAILED(inPlace->GetWindow(&control))) control = nullptr;
        inPlace->Release();
    }
    return control;
}

bool CBaseHtmlView::TakeFocus() {
    if (site_ == nullptr || site_->object == nullptr) return false;
    RECT rect = kViewRect;
    if (FAILED(site_->object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site_, 0, host_, &rect))) {
        return false;
    }
    // The control normally takes the focus as it becomes UI-active.
    HWND control = ControlWindow();
    if (control == nullptr) return false;
    HWND focus = GetFocus();
    if (focus != control && !IsChild(control, focus)) SetFocus(control);
    return true;
}

bool CBaseHtmlView::TranslateAccelerator(MSG& message) {
    if (site_ == nullptr || site_->active == nullptr) return false;
    if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST) return false;
    HWND control = ControlWindow();
    if (control == nullptr || (message.hwnd != control && !IsChild(control, message.hwnd))) {
        return false;
    }
    // The control may end itself while it handles the key.
    IOleInPlaceActiveObject* active = site_->active;
    active->AddRef();
    const bool taken = active->TranslateAccelerator(&message) == S_OK;
    active->Release();
    return taken;
}

std::wstring CBaseHtmlView::LocationUrl() const {
    if (site_ == nullptr || site_->browser == nullptr) return {};
    BSTR location = nullptr;
    std::wstring url;
    if (SUCCEEDED(site_->browser->get_LocationURL(&location)) && location != nullptr) {
        url.assign(location, SysStringLen(location));
    }
    SysFreeString(location);
    return url;
}
