// window.external for the page: late-bound calls of AppLogin only.
#include "web/win32/AppLoginDispatch.h"

#include <dispex.h>
#include <windows.h>

#include <atomic>

#include "platform/CodePage.h"

namespace {

// IID_IDispatchEx, which MinGW's uuid library lacks.
constexpr IID kIidDispatchEx = {
    0xa6ef9860, 0xc720, 0x11d0, {0x93, 0x37, 0x00, 0xa0, 0xc9, 0x0d, 0xca, 0xa9}};

// IDispatchEx, so that script engines call InvokeEx and name their caller.
class AppLoginDispatch final : public IDispatchEx {
public:
    // The bridge and host are held by reference, so both must outlive the last Release, which may
    // come from a script engine and not from the maker.
    AppLoginDispatch(LoginBridge& bridge, PageHost& host,
                     std::function<AppLoginOrigins(IServiceProvider*)> originsOf)
        : bridge_(bridge), host_(host), origins_of_(std::move(originsOf)) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        // IDispatchEx derives from IDispatch, which derives from IUnknown, so one pointer serves
        // all three ids and the object keeps a single COM identity.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            IsEqualIID(iid, kIidDispatchEx)) {
            *object = static_cast<IDispatchEx*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because the members are gone once delete has run.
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
        // Only names[0] can be the method; later entries name arguments, and AppLogin has no named
        // ones. For {"applogin", "text"} the ids become 1 and DISPID_UNKNOWN, and the whole lookup
        // answers DISP_E_UNKNOWNNAME.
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
        // Plain Invoke carries no service provider, so the origins callback gets null and must
        // decide without knowing the calling document.
        const HRESULT answer = Call(id, flags, params, result, nullptr);
        // Call accepts exactly one argument, so a type mismatch can only concern index 0.
        if (answer == DISP_E_TYPEMISMATCH && badArgument != nullptr) *badArgument = 0;
        return answer;
    }

    // IDispatchEx
    HRESULT STDMETHODCALLTYPE GetDispID(BSTR name, DWORD, DISPID* id) override {
        if (id == nullptr) return E_POINTER;
        LPOLESTR names[] = {name};
        // The flags are ignored, so a request for a case-sensitive match is still matched without
        // regard to case.
        return GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
    }
    HRESULT STDMETHODCALLTYPE InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS* params,
                                       VARIANT* result, EXCEPINFO*,
                                       IServiceProvider* caller) override {
        return Call(id, flags, params, result, caller);
    }
    HRESULT STDMETHODCALLTYPE DeleteMemberByName(BSTR, DWORD) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE DeleteMemberByDispID(DISPID) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE GetMemberProperties(DISPID, DWORD, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMemberName(DISPID id, BSTR* name) override {
        if (name == nullptr) return E_POINTER;
        *name = id == kDispIdAppLogin ? SysAllocString(L"AppLogin") : nullptr;
        return *name != nullptr ? S_OK : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE GetNextDispID(DWORD, DISPID id, DISPID* next) override {
        // Enumeration has one step: DISPID_STARTENUM yields AppLogin with S_OK, and asking again
        // from AppLogin's id yields DISPID_UNKNOWN with S_FALSE, which ends it.
        if (next == nullptr) return E_POINTER;
        *next = id == DISPID_STARTENUM ? kDispIdAppLogin : DISPID_UNKNOWN;
        return *next == kDispIdAppLogin ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE GetNameSpaceParent(IUnknown** parent) override {
        if (parent != nullptr) *parent = nullptr;
        return E_NOTIMPL;
    }

private:
    // Private, so that the object can live only on the heap and end through Release.
    ~AppLoginDispatch() = default;

    HRESULT Call(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                 IServiceProvider* caller) {
        if (id != kDispIdAppLogin) return DISP_E_MEMBERNOTFOUND;
        // The flags are a bit set: a method call combined with a property read (1 | 2 = 3) passes,
        // while a bare property read (2) is refused.
        if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
        if (params == nullptr || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
        // Whatever the page passed, read as text, as script would.
        VARIANT text;
        VariantInit(&text);
        // The conversion writes to a separate variant and leaves the page's argument as it was; a
        // number 42 arrives as "42". On failure `text` is still empty, so nothing needs clearing.
        if (FAILED(VariantChangeType(&text, &params->rgvarg[0], 0, VT_BSTR))) {
            return DISP_E_TYPEMISMATCH;
        }
        // The BSTR's own length is used, so embedded nulls are kept. The view points into `text`,
        // so the UTF-8 copy must be made before VariantClear.
        const std::wstring_view argument(text.bstrVal, SysStringLen(text.bstrVal));
        const std::optional<std::string> utf8 = platform::WideToUtf8(argument);
        VariantClear(&text);
        // Without a callback every origin is empty; the call still reaches the bridge, which
        // decides on it.
        const AppLoginOrigins origins = origins_of_ ? origins_of_(caller) : AppLoginOrigins{};
        // Text that cannot be converted to UTF-8 is passed on as an empty string.
        const bool started =
            bridge_.OnCall(host_, origins.frame, origins.ancestors, origins.top, utf8.value_or(""));
        // The caller may pass no result when it drops the value. VariantInit overwrites the
        // variant without freeing any earlier content.
        if (result != nullptr) {
            VariantInit(result);
            result->vt = VT_BOOL;
            result->boolVal = started ? VARIANT_TRUE : VARIANT_FALSE;
        }
        // A call the bridge turns down also succeeds as COM sees it: the page reads false and no
        // script error is raised.
        return S_OK;
    }

    // Starts at one for the reference that MakeAppLoginDispatch hands to its caller, who must
    // Release it.
    std::atomic<ULONG> references_{1};
    LoginBridge& bridge_;
    PageHost& host_;
    std::function<AppLoginOrigins(IServiceProvider*)> origins_of_;
};

}  // namespace

IDispatch* MakeAppLoginDispatch(
    LoginBridge& bridge, PageHost& host,
    std::function<AppLoginOrigins(IServiceProvider* caller)> originsOf) {
    return new AppLoginDispatch(bridge, host, std::move(originsOf));
}
