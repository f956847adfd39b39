// window.external for the page: late-bound calls of AppLogin only.
#include "web/win32/AppLoginDispatch.h"

#include <windows.h>

#include <atomic>

#include "platform/CodePage.h"
#include "web/win32/PageOrigin.h"

namespace {

class AppLoginDispatch final : public IDispatch {
public:
    AppLoginDispatch(LoginBridge& bridge, PageHost& host, std::function<std::wstring()> documentUrl)
        : bridge_(bridge), host_(host), document_url_(std::move(documentUrl)) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info != nullptr) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (names == nullptr || ids == nullptr) return E_POINTER;
        HRESULT result = S_OK;
        for (UINT i = 0; i < count; ++i) {
            // Script names are matched without regard to case.
            const bool known =
                i == 0 && names[i] != nullptr &&
                CompareStringOrdinal(names[i], -1, L"AppLogin", -1, TRUE) == CSTR_EQUAL;
            ids[i] = known ? kDispIdAppLogin : DISPID_UNKNOWN;
            if (!known) result = DISP_E_UNKNOWNNAME;
        }
        return result;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO*, UINT* badArgument) override {
        if (id != kDispIdAppLogin) return DISP_E_MEMBERNOTFOUND;
        if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
        if (params == nullptr || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
        // Whatever the page passed, read as text, as script would.
        VARIANT text;
        VariantInit(&text);
        if (FAILED(VariantChangeType(&text, &params->rgvarg[0], 0, VT_BSTR))) {
            if (badArgument != nullptr) *badArgument = 0;
            return DISP_E_TYPEMISMATCH;
        }
        const std::wstring_view argument(text.bstrVal, SysStringLen(text.bstrVal));
        const std::optional<std::string> utf8 = platform::WideToUtf8(argument);
        VariantClear(&text);
        const std::string origin = OriginOfUrl(document_url_ ? document_url_() : std::wstring());
        const bool started = bridge_.OnCall(host_, origin, utf8.value_or(""));
        if (result != nullptr) {
            VariantInit(result);
            result->vt = VT_BOOL;
            result->boolVal = started ? VARIANT_TRUE : VARIANT_FALSE;
        }
        return S_OK;
    }

private:
    ~AppLoginDispatch() = default;

    std::atomic<ULONG> references_{1};
    LoginBridge& bridge_;
    PageHost& host_;
    std::function<std::wstring()> document_url_;
};

}  // namespace

IDispatch* MakeAppLoginDispatch(LoginBridge& bridge, PageHost& host,
                                std::function<std::wstring()> documentUrl) {
    return new AppLoginDispatch(bridge, host, std::move(documentUrl));
}
