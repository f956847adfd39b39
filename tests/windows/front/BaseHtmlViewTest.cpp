// The page view hosting a stand-in for the web browser control (Wine has no
// HTML engine here): the real CBaseHtmlView makes it with CoCreateInstance,
// places it and listens to it; the test fires the control's events and calls
// window.external through the view's own GetExternal, and looks at what the
// launcher does with each.
//
// Cases marked "page rules" hold the page rules both fronts take from the
// core (frame documents report their load; a new window needs the player's
// gesture); they fail until the page view asks the core for them.
#include "web/win32/BaseHtmlView.h"

#include <windows.h>

#include <exdispid.h>
#include <gtest/gtest.h>
#include <mshtmhst.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "StandInBrowser.h"
#include "app/DialogLayout.h"
#include "app/GameState.h"
#include "log/Log.h"
#include "net/DownloadEngine.h"
#include "platform/CodePage.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/win32/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BuiltFile;
using testsupport::CallAppLogin;
using testsupport::CallAppLoginFrom;
using testsupport::FireEvent;
using testsupport::StandInBrowser;
using testsupport::StandInBrowserClass;
using testsupport::TempDir;

// Text 148 of the test program's resources (FrontResources.cpp).
constexpr wchar_t kPage[] = L"http://127.0.0.1:8080/login/index.html";
// A document of another site, framed by the launcher page.
constexpr wchar_t kForeignFrame[] = L"http://ads.example/banner.html";
// NewWindow3's flag for a window the player asked for (NWMF_USERINITIATED).
constexpr DWORD kUserInitiated = 0x2;
// "player" in base64.
constexpr wchar_t kLogin[] = L"cGxheWVy";

// How often `what` stands in `text`.
std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

VARIANT Dispatch(IDispatch* object) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    return v;
}

// A text argument; freed by the test's Strings.
struct Strings {
    ~Strings() {
        for (BSTR s : held) SysFreeString(s);
    }
    VARIANT operator()(const std::wstring& text) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(text.c_str());
        held.push_back(v.bstrVal);
        return v;
    }
    std::vector<BSTR> held;
};

// The system opens http and https addresses with show_args.exe while the
// object lives: it writes seen.txt in the directory it is started in.
class AddressHandler {
public:
    AddressHandler() {
        const std::wstring command = L"\"" + BuiltFile(L"show_args.exe") + L"\" \"%1\"";
        for (const wchar_t* scheme : {L"http", L"https"}) {
            const std::wstring key =
                std::wstring(L"Software\\Classes\\") + scheme + L"\\shell\\open\\command";
            wchar_t old[1024] = {};
            DWORD size = sizeof old;
            const bool had = RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, RRF_RT_REG_SZ,
                                          nullptr, old, &size) == ERROR_SUCCESS;
            saved_.push_back({key, had ? old : L"", had});
            RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, REG_SZ, command.c_str(),
                            static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        }
    }
    ~AddressHandler() {
        for (const Saved& s : saved_) {
            if (s.had) {
                RegSetKeyValueW(HKEY_LOCAL_MACHINE, s.key.c_str(), nullptr, REG_SZ, s.value.c_str(),
                                static_cast<DWORD>((s.value.size() + 1) * sizeof(wchar_t)));
            } else {
                RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, s.key.c_str(), nullptr);
            }
        }
    }

private:
    struct Saved {
        std::wstring key, value;
        bool had;
    };
    std::vector<Saved> saved_;
};

class BaseHtmlViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        ole_ = true;
        browsers_ = std::make_unique<StandInBrowserClass>();
        ASSERT_TRUE(browsers_->ok());
        krnlog::SetConsoleOutput(false);
        krnlog::Facility& log = krnlog::Facility::Instance();
        log.Configure("[Main]\npath = " + (logs_.path() / "").string() +
                      "\nname=log\nfileline = 0\n");
        krnlog::g_mainLogger = log.FindLogger("Main");
        ASSERT_TRUE(log.Start());
        fs::copy_file(BuiltFile(L"show_args.exe"), game_.path() / L"qor.exe");
        DownloadConfig config;
        config.m_strPath = game_.path().string();
        bridge_ =
            std::make_unique<LoginBridge>(config, CmdLineValues{}, DownloadEngine::GetInstance());
        GetCurrentDirectoryW(MAX_PATH, previous_dir_);
        // The game starts in the launcher's directory and writes seen.txt there.
        SetCurrentDirectoryW(game_.path().c_str());
        g_bGameReady = true;
        host_ = CreateWindowExW(0, L"STATIC", L"KRN page host", WS_POPUP | WS_VISIBLE, 0, 0,
                                dialog_layout::kWidth, dialog_layout::kHeight, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(host_, nullptr);
        view_ = std::make_unique<CBaseHtmlView>(*bridge_);
        // What the dialog does when a page has loaded: it comes forward and
        // gives the page the keyboard (MainDlg::BringForward).
        bridge_->TellPageLoads([this] {
            ++loads_;
            view_->TakeFocus();
        });
        ASSERT_TRUE(view_->Create(host_));
        control_ = browsers_->last();
        ASSERT_NE(control_, nullptr);
        control_->SetLocation(kPage);
    }
    void TearDown() override {
        view_.reset();
        for (IDispatch* frame : frames_) frame->Release();
        if (host_ != nullptr) DestroyWindow(host_);
        browsers_.reset();
        SetCurrentDirectoryW(previous_dir_);
        g_bGameReady = false;
        krnlog::Facility::Instance().Stop();
        if (ole_) OleUninitialize();
    }

    // Stops the launcher's log and gives every line written.
    std::string StopLogAndRead() {
        krnlog::Facility::Instance().Stop();
        std::string all;
        for (const auto& file : fs::directory_iterator(logs_.path())) {
            all += testsupport::ReadFile(file.path());
        }
        return all;
    }
    IDispatch* External() {
        IDocHostUIHandler* handler = UiHandler();
        IDispatch* external = nullptr;
        if (handler != nullptr) {
            EXPECT_EQ(handler->GetExternal(&external), S_OK);
            handler->Release();
        }
        return external;
    }

    IDocHostUIHandler* UiHandler() {
        IDocHostUIHandler* handler = nullptr;
        if (control_->site() != nullptr) {
            control_->site()->QueryInterface(IID_IDocHostUIHandler,
                                             reinterpret_cast<void**>(&handler));
        }
        return handler;
    }
    void DocumentComplete(IDispatch* document, const std::wstring& url) {
        Strings strings;
        EXPECT_EQ(FireEvent(control_->events(), DISPID_DOCUMENTCOMPLETE,
                            {Dispatch(document), strings(url)}),
                  S_OK);
    }
    // BeforeNavigate2 of `browser` for its document `document`; whether the
    // view cancelled it.
    bool BeforeNavigate(StandInBrowser* browser, IDispatch* document, const std::wstring& url) {
        Strings strings;
        VARIANT none;
        VariantInit(&none);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        VARIANT cancelArg;
        VariantInit(&cancelArg);
        cancelArg.vt = VT_BYREF | VT_BOOL;
        cancelArg.pboolVal = &cancel;
        EXPECT_EQ(FireEvent(browser->events(), DISPID_BEFORENAVIGATE2,
                            {Dispatch(document), strings(url), none, none, none, none, cancelArg}),
                  S_OK);
        return cancel == VARIANT_TRUE;
    }
    // A frame's document: another browser object than the top one, at `url`.
    // It lives as long as the test, as a frame lives as long as its page.
    void LoadFrame(const std::wstring& url) {
        IDispatch* frame = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&frame)),
                  S_OK);
        frames_.push_back(frame);
        EXPECT_FALSE(BeforeNavigate(control_, frame, url));
        DocumentComplete(frame, url);
    }
    struct Opened {
        bool cancelled;
        // The browser object the view gave for the window (a stand-in), or null.
        StandInBrowser* window;
    };
    // NewWindow3 for `url` asked by the document at `context`.
    Opened NewWindow(const std::wstring& url, DWORD flags, const std::wstring& context = kPage) {
        Strings strings;
        IDispatch* opened = nullptr;
        VARIANT_BOOL cancel = VARIANT_FALSE;
        VARIANT openedArg, cancelArg, flagsArg;
        VariantInit(&openedArg);
        openedArg.vt = VT_BYREF | VT_DISPATCH;
        openedArg.ppdispVal = &opened;
        VariantInit(&cancelArg);
        cancelArg.vt = VT_BYREF | VT_BOOL;
        cancelArg.pboolVal = &cancel;
        VariantInit(&flagsArg);
        flagsArg.vt = VT_I4;
        flagsArg.lVal = static_cast<LONG>(flags);
        EXPECT_EQ(FireEvent(control_->events(), DISPID_NEWWINDOW3,
                            {openedArg, cancelArg, flagsArg, strings(context), strings(url)}),
                  S_OK);
        Opened result{cancel == VARIANT_TRUE, nullptr};
        if (opened != nullptr) {
            // The view keeps its own reference while it waits for the address.
            result.window = browsers_->last();
            opened->Release();
        }
        return result;
    }

    bool ole_ = false;
    std::unique_ptr<StandInBrowserClass> browsers_;
    TempDir logs_{L"logs"};
    TempDir game_{L"page"};
    wchar_t previous_dir_[MAX_PATH] = {};
    std::unique_ptr<LoginBridge> bridge_;
    HWND host_ = nullptr;
    std::unique_ptr<CBaseHtmlView> view_;
    StandInBrowser* control_ = nullptr;
    std::vector<IDispatch*> frames_;
    int loads_ = 0;
};

// The control is placed in the page's area with an in-place frame, loads the
// launcher page, and keeps its own context menu and scroll bars.
TEST_F(BaseHtmlViewTest, HostsTheControlInPlaceWithTheBrowsersOwnMenuAndScrollBars) {
    EXPECT_EQ(control_->navigations(), std::vector<std::wstring>{kPage});
    ASSERT_NE(control_->window(), nullptr);
    EXPECT_EQ(GetParent(control_->window()), host_);
    RECT rect{};
    GetWindowRect(control_->window(), &rect);
    MapWindowPoints(nullptr, host_, reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ(rect.left, dialog_layout::kPageRect.x);
    EXPECT_EQ(rect.top, dialog_layout::kPageRect.y);
    EXPECT_EQ(rect.right - rect.left, dialog_layout::kPageRect.width);
    EXPECT_EQ(rect.bottom - rect.top, dialog_layout::kPageRect.height);
    EXPECT_NE(control_->frame(), nullptr) << "no in-place frame";

    IDocHostUIHandler* handler = UiHandler();
    ASSERT_NE(handler, nullptr);
    POINT at{600, 300};
    EXPECT_EQ(handler->ShowContextMenu(CONTEXT_MENU_DEFAULT, &at, nullptr, nullptr), S_FALSE)
        << "the browser shows its own menu";
    DOCHOSTUIINFO info{};
    info.cbSize = sizeof info;
    ASSERT_EQ(handler->GetHostInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags & DOCHOSTUIFLAG_SCROLL_NO, 0u) << "scroll bars hidden";
    handler->Release();
}

// After each load the page has the keyboard; the page's keys go to the
// control first, the dialog's own do not.
TEST_F(BaseHtmlViewTest, PageTakesTheKeyboardAfterEachLoad) {
    DocumentComplete(control_->top(), kPage);
    EXPECT_EQ(loads_, 1);
    EXPECT_EQ(GetFocus(), control_->window());
    SetFocus(host_);
    DocumentComplete(control_->top(), kPage);
    EXPECT_EQ(GetFocus(), control_->window()) << "the second load";

    for (const WPARAM key : {WPARAM{VK_TAB}, WPARAM{VK_RETURN}, WPARAM{'C'}, WPARAM{'V'}}) {
        MSG message{control_->window(), WM_KEYDOWN, key, 0, 0, {}};
        EXPECT_TRUE(view_->TranslateAccelerator(message)) << key;
    }
    MSG forHost{host_, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_FALSE(view_->TranslateAccelerator(forHost));
    MSG notAKey{control_->window(), WM_MOUSEMOVE, 0, 0, 0, {}};
    EXPECT_FALSE(view_->TranslateAccelerator(notAKey));
    EXPECT_EQ(control_->keys(), (std::vector<UINT>{VK_TAB, VK_RETURN, 'C', 'V'}));
}

// The top page's load and (page rules) each frame's: the window comes forward
// and the load is reported for every document that completes.
TEST_F(BaseHtmlViewTest, DocumentCompleteOfTheTopPageAndOfEachFrame) {
    Strings strings;
    VARIANT none;
    VariantInit(&none);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT cancelArg;
    VariantInit(&cancelArg);
    cancelArg.vt = VT_BYREF | VT_BOOL;
    cancelArg.pboolVal = &cancel;
    EXPECT_EQ(
        FireEvent(control_->events(), DISPID_BEFORENAVIGATE2,
                  {Dispatch(control_->top()), strings(kPage), none, none, none, none, cancelArg}),
        S_OK);
    EXPECT_EQ(cancel, VARIANT_FALSE) << "the launcher page is never stopped";
    DocumentComplete(control_->top(), kPage);
    EXPECT_EQ(loads_, 1);

    // A frame: another browser object than the top one.
    IDispatch* frame = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&frame)),
              S_OK);
    DocumentComplete(frame, L"http://127.0.0.1:8080/login/frame.html");
    frame->Release();
    EXPECT_EQ(loads_, 2) << "page rules: a frame document's load is reported too";
}

// New windows never open in the launcher: cancelled every time; a web
// address goes to the player's browser when the player asked for it or the
// launcher's own page did, never for another site's frame on its own.
TEST_F(BaseHtmlViewTest, NewWindowsGoToThePlayersBrowserOnlyWithAGesture) {
    AddressHandler handler;
    struct Case {
        const wchar_t* url;
        DWORD flags;
        const wchar_t* context;
        bool opens;
    };
    const Case cases[] = {
        {L"https://example.com/popup", 0, kForeignFrame, false},
        {L"file:///C:/windows/win.ini", kUserInitiated, kPage, false},
        {L"javascript:alert(1)", kUserInitiated, kPage, false},
        {L"https://example.com/news?id=7", kUserInitiated, kForeignFrame, true},
        {L"https://example.com/help", 0, kPage, true},
    };
    std::vector<std::unique_ptr<TempDir>> dirs;
    for (const Case& c : cases) {
        dirs.push_back(std::make_unique<TempDir>(L"open"));
        SetCurrentDirectoryW(dirs.back()->path().c_str());
        const Opened opened = NewWindow(c.url, c.flags, c.context);
        EXPECT_TRUE(opened.cancelled) << "not cancelled";
        EXPECT_EQ(opened.window, nullptr);
    }
    SetCurrentDirectoryW(game_.path().c_str());
    // Once the ones that open have arrived, the others would have too.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const fs::path seen = dirs[i]->path() / "seen.txt";
        if (cases[i].opens) {
            ASSERT_TRUE(testsupport::WaitForFile(seen)) << i;
            EXPECT_NE(testsupport::ReadFile(seen).find(
                          "arg:" + platform::WideToUtf8(cases[i].url).value_or("")),
                      std::string::npos)
                << testsupport::ReadFile(seen);
        }
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (!cases[i].opens) {
            EXPECT_FALSE(fs::exists(dirs[i]->path() / "seen.txt")) << i;
        }
    }
    const std::string log = StopLogAndRead();
    EXPECT_NE(log.find("new window not opened, no user gesture, from:http://ads.example"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("new window not opened, scheme:file"), std::string::npos) << log;
    EXPECT_NE(log.find("new window not opened, scheme:javascript"), std::string::npos) << log;
}

// window.open('') then w.location = address: the launcher page's blank
// window is caught by a hidden browser object, its first address goes
// through the same rules (to the player's browser once, a file address
// nowhere), and a foreign frame gets no catcher.
TEST_F(BaseHtmlViewTest, BlankWindowIsCaughtUntilItsAddress) {
    AddressHandler handler;
    TempDir first{L"open"}, again{L"open"}, other{L"open"}, last{L"open"};
    SetCurrentDirectoryW(first.path().c_str());

    const Opened blank = NewWindow(L"about:blank", 0);
    EXPECT_FALSE(blank.cancelled) << "the blank window is let through to its catcher";
    ASSERT_NE(blank.window, nullptr);
    ASSERT_NE(blank.window, control_);
    ASSERT_NE(blank.window->events(), nullptr) << "nobody listens to the caught window";
    EXPECT_FALSE(BeforeNavigate(blank.window, blank.window->top(), L"about:blank"));
    EXPECT_TRUE(BeforeNavigate(blank.window, blank.window->top(), L"https://example.com/shop"))
        << "the caught window never loads the address itself";
    SetCurrentDirectoryW(again.path().c_str());
    EXPECT_TRUE(BeforeNavigate(blank.window, blank.window->top(), L"https://example.com/more"));

    // A second caught window whose address is not a web address.
    SetCurrentDirectoryW(other.path().c_str());
    const int madeBefore = browsers_->made();
    const Opened toFile = NewWindow(L"", kUserInitiated);
    ASSERT_NE(toFile.window, nullptr);
    ASSERT_EQ(browsers_->made(), madeBefore + 1) << "a catcher of its own";
    EXPECT_TRUE(BeforeNavigate(toFile.window, toFile.window->top(), L"file:///C:/windows/win.ini"));

    // Another site's frame: no catcher, even with the player's click.
    const int made = browsers_->made();
    const Opened foreign = NewWindow(L"about:blank", kUserInitiated, kForeignFrame);
    EXPECT_TRUE(foreign.cancelled);
    EXPECT_EQ(foreign.window, nullptr);
    EXPECT_EQ(browsers_->made(), made) << "a catcher was made for a foreign frame";

    SetCurrentDirectoryW(last.path().c_str());
    ASSERT_TRUE(NewWindow(L"https://example.com/last", kUserInitiated).cancelled);
    SetCurrentDirectoryW(game_.path().c_str());
    ASSERT_TRUE(testsupport::WaitForFile(first.path() / "seen.txt"));
    ASSERT_TRUE(testsupport::WaitForFile(last.path() / "seen.txt"));
    EXPECT_NE(testsupport::ReadFile(first.path() / "seen.txt").find("arg:https://example.com/shop"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(again.path() / "seen.txt")) << "the address went out twice";
    EXPECT_FALSE(fs::exists(other.path() / "seen.txt")) << "a file address was opened";
    const std::string log = StopLogAndRead();
    EXPECT_NE(log.find("new window not opened, scheme:file"), std::string::npos) << log;
}

// AppLogin called from inside the launcher page: the script engine names the
// calling frame (InvokeEx), and a foreign frame is refused; a call that names
// no caller (Invoke) is refused while any frame is foreign. The launcher's own
// frame starts the game.
TEST_F(BaseHtmlViewTest, AppLoginIsJudgedByTheCallingFrame) {
    IDispatch* external = External();
    ASSERT_NE(external, nullptr);
    DocumentComplete(control_->top(), kPage);
    LoadFrame(kForeignFrame);
    LoadFrame(L"http://127.0.0.1:8080/login/frame.html");

    TempDir refused{L"refused"};
    SetCurrentDirectoryW(refused.path().c_str());
    EXPECT_FALSE(CallAppLoginFrom(external, kLogin, kForeignFrame)) << "a foreign frame";
    EXPECT_FALSE(CallAppLoginFrom(external, kLogin, L"https://127.0.0.1:8080/login/frame.html"))
        << "another scheme";
    EXPECT_FALSE(CallAppLogin(external, kLogin)) << "no caller named, a foreign frame present";
    // The launcher's document inside a foreign frame of the launcher page:
    // the foreign window gives its address, or refuses it as a browser does.
    EXPECT_FALSE(CallAppLoginFrom(external, kLogin, L"http://127.0.0.1:8080/login/frame.html",
                                  {kForeignFrame, kPage}));
    EXPECT_FALSE(CallAppLoginFrom(external, kLogin, L"http://127.0.0.1:8080/login/frame.html",
                                  {L"", kPage}));
    MSG message{};
    EXPECT_FALSE(PeekMessageW(&message, host_, kBrowserCloseHost, kBrowserCloseHost, PM_REMOVE));

    SetCurrentDirectoryW(game_.path().c_str());
    EXPECT_TRUE(CallAppLoginFrom(external, kLogin, L"http://127.0.0.1:8080/login/frame.html",
                                 {L"http://127.0.0.1:8080/login/inner.html", kPage}));
    external->Release();
    ASSERT_TRUE(testsupport::WaitForFile(game_.path() / "seen.txt"));
    EXPECT_NE(testsupport::ReadFile(game_.path() / "seen.txt").find("arg:end"), std::string::npos);
    EXPECT_TRUE(PeekMessageW(&message, host_, kBrowserCloseHost, kBrowserCloseHost, PM_REMOVE));
    EXPECT_FALSE(fs::exists(refused.path() / "seen.txt")) << "a refused call started the game";
    const std::string log = StopLogAndRead();
    EXPECT_NE(log.find("AppLogin refused for page:http://ads.example"), std::string::npos) << log;
}

// Every download the control would make is cancelled and its address logged;
// a document it shows in place is no download.
TEST_F(BaseHtmlViewTest, DownloadsAreCancelledAndLogged) {
    DocumentComplete(control_->top(), kPage);
    const auto fileDownload = [&](bool activeDocument) {
        VARIANT_BOOL cancel = VARIANT_FALSE;
        VARIANT activeArg, cancelArg;
        VariantInit(&activeArg);
        activeArg.vt = VT_BOOL;
        activeArg.boolVal = activeDocument ? VARIANT_TRUE : VARIANT_FALSE;
        VariantInit(&cancelArg);
        cancelArg.vt = VT_BYREF | VT_BOOL;
        cancelArg.pboolVal = &cancel;
        EXPECT_EQ(FireEvent(control_->events(), DISPID_FILEDOWNLOAD, {activeArg, cancelArg}), S_OK);
        return cancel == VARIANT_TRUE;
    };
    const struct {
        const wchar_t* address;
        bool activeDocument;
        bool cancelled;
    } cases[] = {
        {L"http://ads.example/new-from-ad.sh", false, true},
        {L"http://127.0.0.1:8080/login/own.txt", false, true},
        {L"http://127.0.0.1:8080/login/next.html", true, false},
    };
    for (const auto& c : cases) {
        LoadFrame(c.address);
        EXPECT_EQ(fileDownload(c.activeDocument), c.cancelled)
            << platform::WideToUtf8(c.address).value_or("");
    }
    const std::string log = StopLogAndRead();
    EXPECT_NE(log.find("page download cancelled:http://ads.example/new-from-ad.sh\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("page download cancelled:http://127.0.0.1:8080/login/own.txt\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(Occurrences(log, "page download cancelled:"), 2u) << log;
}

// alert and confirm (IDocHostShowUI::ShowMessage) show while the page holds
// only the launcher's documents; with a foreign frame in it they are
// dismissed at once, since the control does not say which document asked.
TEST_F(BaseHtmlViewTest, ScriptDialogsShowOnlyForAPageOfTheLaunchersDocuments) {
    IDocHostShowUI* show = nullptr;
    ASSERT_EQ(
        control_->site()->QueryInterface(__uuidof(IDocHostShowUI), reinterpret_cast<void**>(&show)),
        S_OK);
    const auto showMessage = [&](LRESULT* answer) {
        wchar_t text[] = L"Varnholm: your session expired";
        wchar_t caption[] = L"\u6765\u81ea\u7f51\u9875\u7684\u6d88\u606f";
        return show->ShowMessage(host_, text, caption, MB_OKCANCEL | MB_ICONQUESTION, nullptr, 0,
                                 answer);
    };
    DocumentComplete(control_->top(), kPage);
    LoadFrame(L"http://127.0.0.1:8080/login/frame.html");
    LRESULT answer = 0;
    EXPECT_EQ(showMessage(&answer), S_FALSE) << "the control shows the launcher page's box";

    LoadFrame(kForeignFrame);
    EXPECT_EQ(showMessage(&answer), S_OK);
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_EQ(showMessage(&answer), S_OK);

    control_->SetLocation(L"http://evil.example/");
    EXPECT_EQ(showMessage(&answer), S_OK) << "a foreign top page";
    show->Release();
    const std::string log = StopLogAndRead();
    EXPECT_EQ(Occurrences(log,
                          "script dialog not shown, from:(a document of another "
                          "origin) in page:http://127.0.0.1:8080\r\n"),
              1u)
        << "once per load: " << log;
}

// window.external as the page reaches it, through the view's GetExternal:
// the launcher page starts the game and the window closes after the answer;
// another document does not.
TEST_F(BaseHtmlViewTest, AppLoginThroughTheHostsExternal) {
    IDispatch* external = External();
    ASSERT_NE(external, nullptr);

    control_->SetLocation(L"http://evil.example/login/index.html");
    EXPECT_FALSE(CallAppLogin(external, kLogin));
    control_->SetLocation(L"HTTP://127.0.0.1:8080/login/other.html#x");
    EXPECT_TRUE(CallAppLogin(external, kLogin));
    external->Release();

    ASSERT_TRUE(testsupport::WaitForFile(game_.path() / "seen.txt"));
    const std::string seen = testsupport::ReadFile(game_.path() / "seen.txt");
    EXPECT_NE(seen.find("arg:end"), std::string::npos) << seen;
    EXPECT_NE(seen.find("arg:" + std::to_string(reinterpret_cast<INT_PTR>(host_))),
              std::string::npos)
        << seen;
    // The window goes once the call has returned: a message to the host.
    MSG message{};
    EXPECT_TRUE(PeekMessageW(&message, host_, kBrowserCloseHost, kBrowserCloseHost, PM_REMOVE));
}

}  // namespace
