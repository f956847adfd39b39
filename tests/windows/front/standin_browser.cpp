// The stand-in browser control as a library, registered in a test prefix for
// the control's class so that the launcher itself hosts it (Wine has no HTML
// engine here). It plays the launcher page: once the launcher has navigated
// to the page, the document completes; once the file that
// KRN_STANDIN_LOGIN_FILE names exists, the page calls
// window.external.AppLogin once with that file's text (the login in base64),
// as the player's log-in does.
#include <windows.h>

#include <exdispid.h>
#include <mshtmhst.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "StandInBrowser.h"

namespace {

using testsupport::StandInBrowser;

constexpr UINT kPollMs = 200;

IDispatch* g_page = nullptr;  // the top document, held while the page plays
StandInBrowser* g_browser = nullptr;
UINT_PTR g_timer = 0;
bool g_played = false;  // the page plays once; the launcher's reloads do nothing

std::wstring LoginFile() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"KRN_STANDIN_LOGIN_FILE", path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

// window.external.AppLogin(login) through the launcher's UI handler.
void CallAppLogin(const std::wstring& login) {
    IDocHostUIHandler* handler = nullptr;
    if (g_browser->site() == nullptr ||
        FAILED(g_browser->site()->QueryInterface(IID_IDocHostUIHandler,
                                                 reinterpret_cast<void**>(&handler)))) {
        return;
    }
    IDispatch* external = nullptr;
    if (SUCCEEDED(handler->GetExternal(&external)) && external != nullptr) {
        VARIANT result;
        VariantInit(&result);
        testsupport::InvokeAppLogin(external, login, nullptr, &result);
        VariantClear(&result);
        external->Release();
    }
    handler->Release();
}

void CALLBACK Poll(HWND, UINT, UINT_PTR, DWORD) {
    const std::wstring file = LoginFile();
    if (file.empty() || g_browser == nullptr) return;
    std::ifstream in(std::filesystem::path(file), std::ios::binary);
    if (!in) return;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KillTimer(nullptr, g_timer);
    g_timer = 0;
    CallAppLogin(std::wstring(text.begin(), text.end()));
    if (g_page != nullptr) g_page->Release();
    g_page = nullptr;
    g_browser = nullptr;
}

// The launcher page loads: its document completes, then the page waits for
// the player.
void PlayPage(StandInBrowser& browser, const std::wstring& url) {
    if (g_played) return;
    g_played = true;
    browser.SetLocation(url);
    g_browser = &browser;
    g_page = browser.top();
    g_page->AddRef();
    VARIANT document;
    VariantInit(&document);
    document.vt = VT_DISPATCH;
    document.pdispVal = g_page;
    VARIANT address;
    VariantInit(&address);
    address.vt = VT_BSTR;
    address.bstrVal = SysAllocString(url.c_str());
    testsupport::FireEvent(browser.events(), DISPID_DOCUMENTCOMPLETE, {document, address});
    VariantClear(&address);
    g_timer = SetTimer(nullptr, 0, kPollMs, Poll);
}

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_WebBrowser)) return CLASS_E_CLASSNOTAVAILABLE;
    testsupport::SetNavigateHook(PlayPage);
    return testsupport::StandInBrowserFactory()->QueryInterface(iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
