// Hosting the web browser control: the site objects it asks its container
// for (client site, in-place site and frame, UI handler with window.external)
// and the sink of its events.
#include "web/win32/BrowserView.h"

#include <exdisp.h>
#include <exdispid.h>
#include <mshtmhst.h>
#include <ole2.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "app/DialogLayout.h"
#include "platform/MessageBox.h"
#include "util/Log.h"
#include "util/Text.h"
#include "web/win32/AppLoginDispatch.h"
#include "web/win32/PageOrigin.h"

namespace {

constexpr unsigned kPageUrlText = 148;

// An HRESULT as the system's documentation writes it.
std::string HresultText(HRESULT result) {
    // Two characters for "0x", eight digits and the terminator need 11 of the 16 bytes. E_FAIL,
    // for example, gives 0x80004005.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

// The layout gives a size, but a RECT wants edges: a page at x 10 with width 200 would have left
// 10 and right 210.
constexpr dialog_layout::Rect kPage = dialog_layout::kPageRect;
constexpr RECT kViewRect{kPage.x, kPage.y, kPage.x + kPage.width, kPage.y + kPage.height};

}  // namespace

// Every interface the control asks its container for, on one object. It lives
// as long as the control holds it; the view holds one reference.
struct CBrowserView::Site final : public IOleClientSite,
                                  public IOleInPlaceSite,
                                  public IOleInPlaceFrame,
                                  public IDocHostUIHandler,
                                  public IDispatch {
    // The reference count starts at one for the view, which gives that reference up at the end of
    // Close. References taken by the control can keep the site alive longer.
    explicit Site(CBrowserView& owner) : view(&owner) {}

    CBrowserView* view;  // null once the view let go
    // Borrowed from the dialog and set before the control is given this site, because GetWindow
    // and GetWindowContext answer with it.
    HWND host = nullptr;
    // Object and browser are two interfaces of the same control, each with its own reference, so
    // Close releases both.
    IOleObject* object = nullptr;
    IWebBrowser2* browser = nullptr;
    IDispatch* external = nullptr;
    // Once Create is through, this is non-null only while the subscription stands, so cookie is
    // valid exactly when events is set.
    IConnectionPoint* events = nullptr;
    // The control's object for keys while it is UI-active (SetActiveObject).
    IOleInPlaceActiveObject* active = nullptr;
    DWORD cookie = 0;
    std::atomic<ULONG> references{1};

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        // The casts matter: with several COM bases each interface has its own table of methods,
        // and a pointer to the wrong one would call the wrong functions. IUnknown must give the
        // same pointer each time, here that of IOleClientSite, since COM compares objects by it.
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
        // The control makes its own window a child of this one, so without a host there is nothing
        // to answer but failure.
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
            // The control receives a counted pointer and releases it itself; all interfaces share
            // this object's one count.
            AddRef();
        }
        if (document != nullptr) *document = nullptr;
        // The position equals the rectangle given to DoVerb in Create, in pixels of the dialog's
        // client area. Clip and position are the same, so the whole view may be drawn.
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
            // The control's wish is granted as it stands, with the same rectangle for position and
            // clipping.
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
        // The new object is counted before the old one is released: if the control passes the same
        // object again, its count cannot drop to zero in between. Null arrives when the control
        // stops being UI-active, and TranslateAccelerator then lets all keys pass.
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
    // The browser asks here for the page's window.external. It receives its own reference; after
    // Close has released the object, external is null and the page gets none.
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

    // IDispatch: the control's events (DWebBrowserEvents2).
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
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        if (view == nullptr || params == nullptr) return S_OK;
        switch (id) {
            case DISPID_BEFORENAVIGATE2:
                // (pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel)
                if (params->cArgs == 7 && IsTopLevel(params->rgvarg[6])) {
                    view->bridge_.OnLoadStarted();
                }
                break;
            case DISPID_DOCUMENTCOMPLETE:
                // (pDisp, URL): only the top document counts, not its frames.
                if (params->cArgs == 2 && IsTopLevel(params->rgvarg[1])) {
                    view->bridge_.OnLoadFinished(*view);
                }
                break;
            case DISPID_NEWWINDOW3:
                // (ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl)
                if (params->cArgs == 5) {
                    OpenInDefaultBrowser(params->rgvarg[0]);
                    if (params->rgvarg[3].vt == (VT_BYREF | VT_BOOL)) {
                        *params->rgvarg[3].pboolVal = VARIANT_TRUE;
                    }
                }
                break;
            default:
                break;
        }
        return S_OK;
    }

    // The event may name the browser through another interface than the one kept here, so both
    // sides are reduced to their IUnknown before comparing. Anything that cannot be compared
    // counts as a frame, not as the top page.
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

    // A new window never opens inside the launcher; web addresses go to the
    // player's browser, anything else nowhere.
    static void OpenInDefaultBrowser(const VARIANT& url) {
        if (url.vt != VT_BSTR || url.bstrVal == nullptr) return;
        const std::wstring address(url.bstrVal, SysStringLen(url.bstrVal));
        if (OriginOfUrl(address).empty()) {
            LOGI("web new window refused: not an http(s) address");
            return;
        }
        ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
};

CBrowserView::CBrowserView(LoginBridge& bridge) : bridge_(bridge) {}

// Close may have run already; it then finds no site and no catchers and does nothing.
CBrowserView::~CBrowserView() { Close(); }

bool CBrowserView::Create(HWND host, std::function<void()> pageLoaded) {
    if (site_ != nullptr || host == nullptr) return false;
    host_ = host;
    page_loaded_ = std::move(pageLoaded);
    url_ = LoadAppString(kPageUrlText);
    bridge_.SetPageOrigin(OriginOfUrl(url_));

    site_ = new Site(*this);
    site_->host = host;
    site_->external = MakeAppLoginDispatch(bridge_, *this, [this] { return LocationUrl(); });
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

void CBrowserView::Close() {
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

// Starts the load and returns without waiting for it. The log therefore shows only that the start
// failed; one empty VARIANT stands for all four optional arguments.
void CBrowserView::Navigate() {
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

// Posting only queues the message, so the host window closes itself later from its own message
// loop. False means that no host is known or that the message could not be queued.
bool CBrowserView::ScheduleClose() {
    // The page gets its answer first: the window goes once the call returned.
    return host_ != nullptr && PostMessageW(host_, kBrowserCloseHost, 0, 0) != FALSE;
}

void CBrowserView::ShowWarningBox(const std::wstring& caption, const std::wstring& text) {
    platform::ShowWarningBox(caption, text);
}

// Runs the callback given to Create and does nothing when there was none.
void CBrowserView::BringForward() {
    if (page_loaded_) page_loaded_();
}

std::int64_t CBrowserView::MainWindowHandle() { return reinterpret_cast<std::int64_t>(host_); }

// Null when there is no control or it has no window in place. The handle belongs to the control,
// so it is asked for anew each time and not kept.
HWND CBrowserView::ControlWindow() const {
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

bool CBrowserView::TakeFocus() {
    if (site_ == nullptr || site_->object == nullptr) return false;
    RECT rect = kViewRect;
    // Becoming UI-active makes the control hand its active object to SetActiveObject, without
    // which TranslateAccelerator passes no keys on.
    if (FAILED(site_->object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site_, 0, host_, &rect))) {
        return false;
    }
    // The control normally takes the focus as it becomes UI-active.
    HWND control = ControlWindow();
    if (control == nullptr) return false;
    HWND focus = GetFocus();
    // The focus often sits in a window inside the control, such as the document's. Setting it on
    // the outer window then would take it away from there.
    if (focus != control && !IsChild(control, focus)) SetFocus(control);
    return true;
}

// Offers a message to the page before the dialog treats it as a key of its own. True means that
// the page used it and it needs no further handling.
bool CBrowserView::TranslateAccelerator(MSG& message) {
    if (site_ == nullptr || site_->active == nullptr) return false;
    if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST) return false;
    HWND control = ControlWindow();
    // Keys meant for the dialog's other controls are left alone; only those for the control's
    // window or one inside it go on.
    if (control == nullptr || (message.hwnd != control && !IsChild(control, message.hwnd))) {
        return false;
    }
    // The control may end itself while it handles the key.
    IOleInPlaceActiveObject* active = site_->active;
    active->AddRef();
    // Compared with S_OK because S_FALSE, which means that the key was not used, would also pass
    // as success.
    const bool taken = active->TranslateAccelerator(&message) == S_OK;
    active->Release();
    return taken;
}

// Empty when there is no browser or it gives no address; OriginsOfCall then takes the top origin
// from empty text.
std::wstring CBrowserView::LocationUrl() const {
    if (site_ == nullptr || site_->browser == nullptr) return {};
    BSTR location = nullptr;
    std::wstring url;
    if (SUCCEEDED(site_->browser->get_LocationURL(&location)) && location != nullptr) {
        url.assign(location, SysStringLen(location));
    }
    SysFreeString(location);
    return url;
}
