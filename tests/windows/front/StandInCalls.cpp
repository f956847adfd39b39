// window.external called as the page's script calls it, for the front's
// tests: through Invoke, or through InvokeEx naming the calling document.
#include <gtest/gtest.h>
#include <mshtml.h>

#include <string>
#include <utility>
#include <vector>

#include "StandInBrowser.h"

namespace testsupport {

namespace {

// The caller a script engine names in InvokeEx, for a document at one
// address: its window service gives the document's window, the window's
// location is the address (refused, as for a document of another origin,
// when the address is empty), and its parent is the next window of the
// chain, or itself for the top. Nothing else of the window is there.
class ScriptCaller final : public IServiceProvider, public IHTMLWindow2, public IHTMLLocation {
public:
    // Takes over the reference the creator holds on `parent` instead of adding one, so the creator
    // must not release `parent` afterwards; the destructor does that.
    ScriptCaller(std::wstring url, ScriptCaller* parent) : url_(std::move(url)), parent_(parent) {}

    // One object answers for the service provider, the window and the location, so each branch
    // casts to the base whose vtable the asker will use. `*out` is cleared first, so a refused
    // interface leaves null behind.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // IUnknown is inherited through all three bases, so a direct cast to it would be
        // ambiguous. Going through IServiceProvider every time also keeps COM's identity rule:
        // asking for IUnknown gives the same pointer whichever interface is asked.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IServiceProvider)) {
            *out = static_cast<IServiceProvider*>(this);
        } else if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IHTMLWindow2) ||
                   IsEqualIID(iid, IID_IHTMLFramesCollection2)) {
            *out = static_cast<IHTMLWindow2*>(this);
        } else if (IsEqualIID(iid, IID_IHTMLLocation)) {
            *out = static_cast<IHTMLLocation*>(this);
        } else {
            return E_NOINTERFACE;
        }
        // Each pointer handed out carries its own reference, which the receiver gives back with
        // Release.
        AddRef();
        return S_OK;
    }
    // A plain counter without interlocking, so the object is meant to stay on one thread.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because `references_` is gone once the object has
        // deleted itself.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    // The window is this same object, so a request for the window service is passed on to
    // QueryInterface, which picks the base for `iid` and counts the reference. Any other service
    // is refused with `*out` null.
    HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(service, SID_SHTMLWindow)) return E_NOINTERFACE;
        return QueryInterface(iid, out);
    }

    // IDispatch of the window and the location: nothing late-bound.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // IHTMLWindow2 and IHTMLLocation each bring their own IDispatch base; this one set of
    // overrides serves both. Since no name resolves, a callee gets at the address through the
    // typed interfaces, not by asking for "location" by name.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IHTMLFramesCollection2, IHTMLWindow2: the location only.
    HRESULT STDMETHODCALLTYPE item(VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    // The members that answer E_NOTIMPL leave their out-parameters untouched, so a callee has to
    // look at the HRESULT before it reads one.
    HRESULT STDMETHODCALLTYPE get_length(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_frames(IHTMLFramesCollection2**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_defaultStatus(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_defaultStatus(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_status(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_status(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE setTimeout(BSTR, LONG, VARIANT*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE clearTimeout(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE alert(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE confirm(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE prompt(BSTR, BSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Image(IHTMLImageElementFactory**) override { return E_NOTIMPL; }
    // The refusal of a foreign origin is played here: with an empty `url_` the callee gets
    // E_ACCESSDENIED and a null location, and never comes as far as get_href. Otherwise the window
    // hands itself out as its own location.
    HRESULT STDMETHODCALLTYPE get_location(IHTMLLocation** location) override {
        if (url_.empty()) {
            *location = nullptr;
            return E_ACCESSDENIED;
        }
        *location = static_cast<IHTMLLocation*>(this);
        // The location shares the window's count, so holding the location keeps the window and its
        // ancestors alive too.
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_history(IOmHistory**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE close() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_opener(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_opener(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_navigator(IOmNavigator**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_name(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_name(BSTR*) override { return E_NOTIMPL; }
    // The top window answers with itself, as a browser's does, so a callee climbing the chain has
    // to stop when the parent equals the window it asked. That comparison works because this is
    // the same IHTMLWindow2 pointer that QueryInterface gives.
    HRESULT STDMETHODCALLTYPE get_parent(IHTMLWindow2** parent) override {
        *parent = parent_ != nullptr ? static_cast<IHTMLWindow2*>(parent_)
                                     : static_cast<IHTMLWindow2*>(this);
        (*parent)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE open(BSTR, BSTR, BSTR, VARIANT_BOOL, IHTMLWindow2**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_self(IHTMLWindow2**) override { return E_NOTIMPL; }
    // Refused, so the top can be found only by climbing with get_parent, which takes a callee past
    // every ancestor on the way.
    HRESULT STDMETHODCALLTYPE get_top(IHTMLWindow2**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_window(IHTMLWindow2**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE navigate(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_onfocus(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_onfocus(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_onblur(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_onblur(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_onload(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_onload(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_onbeforeunload(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_onbeforeunload(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_onunload(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_onunload(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_onhelp(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_onhelp(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_onerror(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_onerror(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_onresize(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_onresize(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_onscroll(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_onscroll(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_document(IHTMLDocument2**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_event(IHTMLEventObj**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get__newEnum(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE showModalDialog(BSTR, VARIANT*, VARIANT*, VARIANT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE showHelp(BSTR, VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_screen(IHTMLScreen**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Option(IHTMLOptionElementFactory**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE focus() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_closed(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE blur() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE scroll(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_clientInformation(IOmNavigator**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE setInterval(BSTR, LONG, VARIANT*, LONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE clearInterval(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_offscreenBuffering(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_offscreenBuffering(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE execScript(BSTR, BSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE toString(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE scrollBy(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE scrollTo(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE moveTo(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE moveBy(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE resizeTo(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE resizeBy(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_external(IDispatch**) override { return E_NOTIMPL; }

    // IHTMLLocation: the address only.
    HRESULT STDMETHODCALLTYPE put_href(BSTR) override { return E_NOTIMPL; }
    // Gives a fresh BSTR that the receiver frees. The length is passed explicitly, so the text is
    // copied whole without searching for a terminator.
    HRESULT STDMETHODCALLTYPE get_href(BSTR* href) override {
        *href = SysAllocStringLen(url_.data(), static_cast<UINT>(url_.size()));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_protocol(BSTR) override { return E_NOTIMPL; }
    // The parts of the address are not offered separately; a callee that needs the scheme or the
    // host has to cut it out of get_href's text.
    HRESULT STDMETHODCALLTYPE get_protocol(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_host(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_host(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_hostname(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_hostname(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_port(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_port(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_pathname(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_pathname(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_search(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_search(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_hash(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_hash(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE reload(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE replace(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE assign(BSTR) override { return E_NOTIMPL; }

private:
    // Private, so the object can neither live on the stack nor be deleted from outside; Release is
    // the way it ends. Letting go of the parent here may end that one too, and so on up to the
    // top.
    ~ScriptCaller() {
        if (parent_ != nullptr) parent_->Release();
    }

    // Starts at one, the reference of whoever called `new`.
    ULONG references_ = 1;
    std::wstring url_;
    ScriptCaller* parent_;  // one reference; null for the top
};

// AppLogin(text) through `external`: Invoke, or InvokeEx naming `caller`
// when one is given; the boolean answer.
bool CallAppLoginAs(IDispatch* external, const std::wstring& text, IServiceProvider* caller) {
    VARIANT result;
    // Makes the later type check and VariantClear valid even when the call fails without writing
    // an answer.
    VariantInit(&result);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot stand in a
    // function returning bool. After a failure the code runs on and still clears the result.
    EXPECT_EQ(InvokeAppLogin(external, text, caller, &result), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    // The type is checked before the union is read, so an answer of another type counts as false.
    // VARIANT_TRUE is -1, so a boolean holding 1 would count as false as well.
    const bool answer = result.vt == VT_BOOL && result.boolVal == VARIANT_TRUE;
    VariantClear(&result);
    return answer;
}

}  // namespace

// A false answer may also mean that the call itself failed; the test is then already marked as
// failed.
bool CallAppLogin(IDispatch* external, const std::wstring& text) {
    return CallAppLoginAs(external, text, nullptr);
}

// `ancestorUrls` runs from the caller's direct parent to the top window, and an empty entry makes
// that ancestor refuse its location. With an empty list the caller is itself the top.
bool CallAppLoginFrom(IDispatch* external, const std::wstring& text, const std::wstring& callerUrl,
                      const std::vector<std::wstring>& ancestorUrls) {
    ScriptCaller* parent = nullptr;
    // Built from the top down, because each window needs its parent at construction. For {A, B}, B
    // is made first with no parent, then A with parent B, and the caller below gets A as its
    // parent.
    for (auto url = ancestorUrls.rbegin(); url != ancestorUrls.rend(); ++url) {
        parent = new ScriptCaller(*url, parent);
    }
    auto* caller = new ScriptCaller(callerUrl, parent);
    const bool answer = CallAppLoginAs(external, text, caller);
    // Drops the creator's reference. If the callee kept none, the caller is deleted here and its
    // destructor releases the ancestors one after another, so they need no release of their own.
    caller->Release();
    return answer;
}

}  // namespace testsupport
