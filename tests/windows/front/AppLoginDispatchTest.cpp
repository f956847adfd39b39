// window.external as the page's script reaches it: late-bound through
// IDispatch, without the browser rendering anything. The bridge behind it is
// the real one; the game is a real process (show_args.exe as qor.exe).
#include "web/win32/AppLoginDispatch.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "StandInBrowser.h"
#include "app/GameState.h"
#include "app/WebAddress.h"
#include "net/DownloadEngine.h"
#include "platform/CodePage.h"
#include "tests/support/win32/TempDir.h"

namespace {

using testsupport::BuiltFile;
using testsupport::CallAppLogin;
using testsupport::TempDir;

constexpr char kPageAddress[] = "http://127.0.0.1:8080/login/index.html";

// The window side of the bridge: what it asked of the view.
class RecordingHost final : public PageHost {
public:
    void Navigate() override { ++navigations; }
    bool ScheduleClose() override {
        ++closes;
        return true;
    }
    void ShowWarningBox(const std::wstring&, const std::wstring&, std::function<void()>) override {
        ++warnings;
    }
    std::int64_t MainWindowHandle() override { return 4242; }
    int navigations = 0;
    int closes = 0;
    int warnings = 0;
};

class AppLoginDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(BuiltFile(L"show_args.exe"), game_ / L"qor.exe");
        DownloadConfig config;
        config.m_strPath = game_.path().string();
        bridge_ =
            std::make_unique<LoginBridge>(config, CmdLineValues{}, DownloadEngine::GetInstance());
        bridge_->SetPage(PageRules(kPageAddress));
        GetCurrentDirectoryW(MAX_PATH, previous_dir_);
        // The game starts in the launcher's directory and writes seen.txt there.
        SetCurrentDirectoryW(game_.path().wstring().c_str());
        g_bGameReady = true;
    }
    void TearDown() override {
        SetCurrentDirectoryW(previous_dir_);
        g_bGameReady = false;
    }
    // The view's part is its own: here every call comes from the top document
    // at `documentUrl`.
    IDispatch* External(const std::wstring& documentUrl) {
        const std::string origin = OriginOf(platform::WideToUtf8(documentUrl).value_or(""));
        return MakeAppLoginDispatch(*bridge_, host_, [origin](IServiceProvider*) {
            return AppLoginOrigins{origin, {}, origin};
        });
    }

    TempDir game_{L"game"};
    wchar_t previous_dir_[MAX_PATH] = {};
    std::unique_ptr<LoginBridge> bridge_;
    RecordingHost host_;
};

// "player" in base64: a login text the game's command line takes.
constexpr wchar_t kLogin[] = L"cGxheWVy";

TEST_F(AppLoginDispatchTest, LauncherPageStartsTheGame) {
    // The scheme and host as the browser may spell them; path and query aside.
    IDispatch* external = External(L"HTTP://127.0.0.1:8080/login/index.html?x=1");
    EXPECT_TRUE(CallAppLogin(external, kLogin));
    external->Release();
    EXPECT_EQ(host_.closes, 1);
    ASSERT_TRUE(testsupport::WaitForFile(game_.path() / "seen.txt"));
    const std::string seen = testsupport::ReadFile(game_.path() / "seen.txt");
    EXPECT_NE(seen.find("arg:end"), std::string::npos) << seen;
    EXPECT_NE(seen.find("arg:4242"), std::string::npos) << seen;
}

TEST_F(AppLoginDispatchTest, OtherDocumentsAreRefused) {
    for (const wchar_t* url : {L"http://127.0.0.1:8081/", L"https://127.0.0.1:8080/",
                               L"http://evil.example/", L"about:blank", L""}) {
        IDispatch* external = External(url);
        EXPECT_FALSE(CallAppLogin(external, kLogin)) << url;
        external->Release();
    }
    EXPECT_EQ(host_.closes, 0);
    EXPECT_EQ(host_.warnings, 0);
    EXPECT_FALSE(std::filesystem::exists(game_.path() / "seen.txt"));
}

TEST_F(AppLoginDispatchTest, OnlyAppLoginIsKnown) {
    IDispatch* external = External(L"http://127.0.0.1:8080/");
    OLECHAR name[] = L"Navigate";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    EXPECT_EQ(external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id),
              DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(external->Invoke(kDispIdAppLogin, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                               &none, nullptr, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    external->Release();
}

}  // namespace
