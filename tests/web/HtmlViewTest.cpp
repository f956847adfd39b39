// The page view in a plain test window under its own X server, with the real
// WebKit view and pages served from 127.0.0.1: loading, the AppLogin bridge
// and its origin rules, new windows.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DialogLayout.h"
#include "app/GameState.h"
#include "app/LoginBridge.h"
#include "log/Log.h"
#include "net/DownloadEngine.h"
#include "platform/WindowSystem.h"
#include "tests/support/TestServer.h"
#include "tests/support/TestSupport.h"
#include "web/webkitgtk/BaseHtmlView.h"
#include "web/webkitgtk/HtmlViewHost.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

using testsupport::Count;
using testsupport::TestServer;

// A server of the files in `dir` under /url/, without HTTPS.
TestServer::Options PagesIn(const fs::path& dir) {
    TestServer::Options options;
    options.pageDir = dir;
    options.httpsPort = -1;
    return options;
}

// The address of the page `path` on `server`.
std::string Url(const TestServer& server, const std::string& path) {
    return server.HttpUrl("/url/" + path);
}

// Spins the main loop until `done` holds or `seconds` pass.
bool RunUntil(const std::function<bool()>& done, int seconds = 20) {
    return testsupport::WaitUntil(
        [&] {
            if (done()) return true;
            g_main_context_iteration(nullptr, FALSE);
            return false;
        },
        std::chrono::seconds(seconds), std::chrono::milliseconds(1));
}

// What the host window and the bridge's load listener (the dialog's rules
// in the launcher) saw, kept beyond the host's life.
struct HostLog {
    int loaded = 0;
    int destroyed = 0;
    // The window stays after the close, as on a machine too busy to close
    // it before the page has loaded again.
    bool closesLate = false;
};

class TestHost final : public HtmlViewHost {
public:
    explicit TestHost(std::shared_ptr<HostLog> log) : log_(std::move(log)) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window_), dialog_layout::kWidth,
                                    dialog_layout::kHeight);
        fixed_ = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(window_), fixed_);
        gtk_widget_show_all(window_);
    }
    ~TestHost() override {
        if (window_ != nullptr) gtk_widget_destroy(window_);
    }
    GtkFixed* Container() override { return GTK_FIXED(fixed_); }
    bool DestroyWindow() override {
        if (window_ == nullptr) return false;
        if (!log_->closesLate) gtk_widget_destroy(std::exchange(window_, nullptr));
        ++log_->destroyed;
        return true;
    }
    std::int64_t NativeHandle() override { return 1312; }

private:
    std::shared_ptr<HostLog> log_;
    GtkWidget* window_ = nullptr;
    GtkWidget* fixed_ = nullptr;
};

// One X server, one toolkit start and one recording default browser per test
// process (GIO reads its directories once); ctest runs each test in a process
// of its own.
struct Toolkit {
    testsupport::XvfbServer xvfb;
    testsupport::TempDir xdg;
    bool started = false;

    Toolkit() {
        // The default browser is a script that records what it is asked to open.
        const fs::path apps = xdg.path() / "data/applications";
        fs::create_directories(apps);
        fs::create_directories(xdg.path() / "config");
        WriteFile(xdg.path() / "browser.sh",
                  "#!/bin/sh\necho \"$1\" >> '" + Opened().string() + "'\n");
        fs::permissions(xdg.path() / "browser.sh", fs::perms::owner_all);
        WriteFile(apps / "krn-test-browser.desktop",
                  "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" +
                      (xdg.path() / "browser.sh").string() +
                      " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/"
                      "krn-other;\n");
        WriteFile(xdg.path() / "config/mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/http=krn-test-browser.desktop\n"
                  "x-scheme-handler/https=krn-test-browser.desktop\n"
                  "x-scheme-handler/krn-other=krn-test-browser.desktop\n");
        // Where WebKit would save a download: a folder of the test's own, and
        // a home of its own for a build that falls back to it.
        fs::create_directories(Downloads());
        fs::create_directories(xdg.path() / "home");
        WriteFile(xdg.path() / "config/user-dirs.dirs",
                  "XDG_DOWNLOAD_DIR=\"" + Downloads().string() + "\"\n");
        setenv("HOME", (xdg.path() / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (xdg.path() / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (xdg.path() / "config").c_str(), 1);
        if (!xvfb.ok()) return;
        setenv("DISPLAY", xvfb.display().c_str(), 1);
        started = platform::InitWindowSystem();
    }
    fs::path Opened() const { return xdg.path() / "opened"; }
    fs::path Downloads() const { return xdg.path() / "downloads"; }
    fs::path Home() const { return xdg.path() / "home"; }
};

Toolkit& TheToolkit() {
    static Toolkit toolkit;
    return toolkit;
}

class HtmlViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TheToolkit().started) << "no X server or toolkit";

        fs::create_directories(dir_.path() / "a");
        fs::create_directories(dir_.path() / "b");
        WritePages();
        ASSERT_TRUE(a_.ok() && b_.ok()) << "page servers did not start";

        fs::create_directories(dir_.path() / "game");
        config_.m_strPath = (dir_.path() / "game").string();
        cmdline_.winId = 0;
        g_bGameReady = false;
    }

    void TearDown() override {
        if (answering_ != 0) g_source_remove(answering_);
        view_.reset();
        unsetenv("KRN_PAGE_URL");
        unsetenv("KRN_GAME_RUNNER");
        krnlog::Facility::Instance().Stop();
    }

    // The launcher's log, into this test's directory.
    void StartLog() {
        krnlog::SetConsoleOutput(false);
        krnlog::Facility& log = krnlog::Facility::Instance();
        log.Configure("[Main]\npath = " + (dir_.path() / "logs").string() +
                      "/\nname=log\nfileline = 0\n");
        krnlog::g_mainLogger = log.FindLogger("Main");
        ASSERT_TRUE(log.Start());
    }
    // Stops the log and gives every line written.
    std::string StopLogAndRead() {
        krnlog::Facility::Instance().Stop();
        return testsupport::ReadLogFiles(dir_.path() / "logs");
    }

    void WritePages() {
        // Calls AppLogin once per session with ?arg=; every load adds to the title.
        WriteFile(dir_.path() / "a/login.html", R"(<html><head><script>
var n = Number(sessionStorage.getItem('n') || 0) + 1;
sessionStorage.setItem('n', n);
var arg = new URLSearchParams(location.search).get('arg');
var r = 'skip';
if (n === 1 && arg !== null) r = window.external.AppLogin(arg);
document.title = 'load' + n + ':' + r;
if (window.parent !== window) window.parent.postMessage(String(r), '*');
</script></head><body>login</body></html>)");
        WriteFile(dir_.path() / "a/probe.html", R"(<html><head><script>
document.title = typeof (window.external && window.external.AppLogin);
</script></head><body>probe</body></html>)");
        WriteFile(dir_.path() / "a/forge.html", R"(<html><head><script>
document.title = 'forge:' + confirm('krn-applogin:00000000000000000000000000000000:cGxheWVyMQ==');
</script></head><body>forge</body></html>)");
        WriteFile(dir_.path() / "a/links.html",
                  "<html><body><a id=n href='" + Url(b_, "blank.html") +
                      "' target=_blank>new</a><a id=o href='" + Url(b_, "probe.html") +
                      R"('>same</a><script>
onload = function () {
  document.getElementById('n').click();
  window.open('krn-other:payload');
  window.open(')" + Url(b_, "opened.html") +
                      R"(');
  setTimeout(function () { document.title = 'asked'; }, 300);
};
</script></body></html>)");
        // Another origin calls AppLogin three times in one load.
        WriteFile(dir_.path() / "b/probe.html", R"(<html><head><script>
var r = [1, 2, 3].map(function () { return window.external.AppLogin('cGxheWVyMQ=='); });
document.title = 'foreign:' + r.join(',');
</script></head><body>foreign</body></html>)");
        WriteFile(dir_.path() / "a/redirect.html", "<html><head><script>location.replace('" +
                                                       Url(b_, "probe.html") +
                                                       "');</script></head></html>");
        // window.open without an address, then the address.
        WriteFile(dir_.path() / "a/blank.html", R"(<html><head><script>
onload = function () {
  var w = window.open('', '_blank');
  var v = window.open('about:blank');
  if (v) v.close();
  if (w) w.location = ')" + Url(b_, "later.html") +
                                                    R"(';
  document.title = 'opened:' + (w !== null) + ',' + (v !== null);
};
</script></head><body>blank</body></html>)");
        // A foreign frame in the launcher page that opens windows by itself,
        // and a button that opens one when clicked.
        WriteFile(dir_.path() / "a/host.html",
                  "<html><body style='margin:0'><iframe src='" + Url(b_, "spam.html") +
                      R"(' style='border:0;width:400px;height:300px'></iframe><script>
onmessage = function (e) { document.title = 'host:' + e.data; };
</script></body></html>)");
        WriteFile(dir_.path() / "b/spam.html",
                  "<html><body style='margin:0'><a id=l href='" + Url(b_, "spam-link.html") +
                      "' target=_blank>x</a><button id=b style='width:400px;height:280px' "
                      "onclick=\"window.open('" +
                      Url(b_, "clicked.html") + "')\">play</button><script>\n" +
                      "onload = function () {\n"
                      "  for (var i = 0; i < 5; ++i) window.open('" +
                      Url(b_, "spam-window.html") +
                      "');\n"
                      "  document.getElementById('l').click();\n"
                      "  parent.postMessage('spammed', '*');\n"
                      "};\n"
                      "</script></body></html>");
        // A foreign frame in the launcher page whose refusal text names the
        // launcher page's origin and a forged line.
        WriteFile(dir_.path() / "a/framed-liar.html",
                  "<html><body><iframe src='" + Url(b_, "liar.html") + R"('></iframe><script>
onmessage = function (e) { document.title = 'liar:' + e.data; };
</script></body></html>)");
        WriteFile(dir_.path() / "b/liar.html",
                  "<html><head><script>\nvar r = confirm("
                  "'krn-applogin-refused:" +
                      a_.Origin() +
                      "\\r\\n2024-03-01 09:05:07.042 [0001] "
                      "LOG_INFO AppLogin Start Game');\n"
                      "var s = window.external.AppLogin('x');\n"
                      "parent.postMessage(r + ',' + s, '*');\n"
                      "</script></head></html>");
        // A foreign frame opens blank windows and keeps them; then the
        // launcher page opens one of its own and gives it an address.
        WriteFile(dir_.path() / "a/catch.html", "<html><body><iframe src='" +
                                                    Url(b_, "blanks.html") + R"('></iframe><script>
onmessage = function () {
  var w = window.open('');
  if (w) w.location = ')" + Url(b_, "mine.html") + R"(';
  document.title = 'mine:' + (w !== null);
};
</script></body></html>)");
        WriteFile(dir_.path() / "b/blanks.html", R"(<html><body><script>
onload = function () {
  var got = 0;
  for (var i = 0; i < 6; ++i) if (window.open('')) ++got;
  parent.postMessage(String(got), '*');
};
</script></body></html>)");
        // Calls AppLogin every 100 ms; the title counts loads and calls.
        WriteFile(dir_.path() / "a/retry.html", R"(<html><head><script>
var n = Number(sessionStorage.getItem('n') || 0) + 1;
sessionStorage.setItem('n', n);
var calls = 0;
setInterval(function () {
  window.external.AppLogin('cGxheWVyMQ==');
  document.title = 'retry' + n + ':' + (++calls);
}, 100);
</script></head><body>retry</body></html>)");
        // The launcher page with a frame of its own origin and a foreign one.
        WriteFile(dir_.path() / "a/frames.html",
                  "<html><body><iframe src='" + Url(a_, "probe.html") + "'></iframe><iframe src='" +
                      Url(b_, "blanks.html") + R"('></iframe><script>
onload = function () { document.title = 'frames'; };
</script></body></html>)");
        WriteFile(dir_.path() / "b/frame.html", "<html><body><iframe src='" +
                                                    Url(a_, "login.html?arg=cGxheWVyMQ==") +
                                                    R"('></iframe><script>
onmessage = function (e) { document.title = 'frame:' + e.data; };
</script></body></html>)");
    }

    // Pages that call AppLogin or show dialogs from frames nested in frames.
    void WriteFramedPages() {
        const auto frame = [](const std::string& url) {
            return "<iframe src='" + url + "'></iframe>";
        };
        // Calls AppLogin with ?arg= at every load and tells its parent.
        WriteFile(dir_.path() / "a/call.html", R"(<html><head><script>
var r = window.external.AppLogin(new URLSearchParams(location.search).get('arg'));
parent.postMessage('call:' + r, '*');
</script></head></html>)");
        // Passes on what its frame says; the top page shows it.
        const std::string relay =
            "<script>onmessage = function (e) { parent.postMessage(e.data, "
            "'*'); };</script>";
        const std::string show =
            "<script>onmessage = function (e) { document.title = e.data; };</script>";
        const std::string call = Url(a_, "call.html?arg=cGxheWVyMQ==");
        WriteFile(dir_.path() / "b/wrap-call.html", "<html><body>" + frame(call) + relay);
        WriteFile(dir_.path() / "a/wrap-call.html", "<html><body>" + frame(call) + relay);
        WriteFile(dir_.path() / "a/ad-call.html",
                  "<html><body>" + frame(Url(b_, "wrap-call.html")) + show);
        WriteFile(dir_.path() / "a/own-call.html",
                  "<html><body>" + frame(Url(a_, "wrap-call.html")) + show);

        // Every dialog at once, the answers to the parent (or the title).
        const std::string ask =
            "var r = [typeof alert('hello'), confirm('sure?'), prompt('Varnholm: your session "
            "expired. Re-enter your password', 'pw')];\n";
        const std::string tell =
            "(parent === window ? function (t) { document.title = t; } : "
            "function (t) { parent.postMessage(t, '*'); })";
        WriteFile(dir_.path() / "b/phish.html",
                  "<html><head><script>\n" + ask + tell +
                      "('phish:' + r.map(String).join(','));\n" +
                      // A window of its own origin that the page's scripts never ran in.
                      "var f = document.createElement('iframe');\n"
                      "document.documentElement.appendChild(f);\n"
                      "parent.postMessage('fresh:' + f.contentWindow.prompt('again', 'pw'), "
                      "'*');\n</script></head></html>");
        WriteFile(dir_.path() / "a/ask.html",
                  "<html><head><script>\n" + ask + tell +
                      "('ask:' + r.map(String).join(','));\n</script></head></html>");
        WriteFile(dir_.path() / "b/wrap-ask.html",
                  "<html><body>" + frame(Url(a_, "ask.html")) + relay);
        WriteFile(dir_.path() / "a/dialogs.html",
                  "<html><body>" + frame(Url(b_, "phish.html")) + frame(Url(b_, "wrap-ask.html")) +
                      "<script>var seen = [];\nonmessage = function (e) {\n  seen.push(e.data);\n"
                      "  if (seen.length < 3) return;\n  document.title = seen.sort().join('|');\n"
                      "  setTimeout(function () { location = '" +
                      Url(a_, "ask.html") + "'; }, 0);\n};</script>");
    }

    // Creates the view for `url` and records every title the page shows.
    void Open(const std::string& url) {
        setenv("KRN_PAGE_URL", url.c_str(), 1);
        bridge_ = std::make_unique<LoginBridge>(config_, cmdline_, DownloadEngine::GetInstance());
        bridge_->TellPageLoads([log = host_] { ++log->loaded; });
        view_ = std::make_unique<CBaseHtmlView>(*bridge_);
        ASSERT_TRUE(view_->CreateInHost(std::make_unique<TestHost>(host_)));
        g_signal_connect(
            view_->WebView(), "notify::title",
            G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, std::vector<std::string>* t) {
                const char* title = webkit_web_view_get_title(v);
                if (title != nullptr && *title != '\0') t->push_back(title);
            }),
            &titles_);
    }

    bool SawTitle(const std::string& title) const {
        return std::find(titles_.begin(), titles_.end(), title) != titles_.end();
    }
    bool WaitTitle(const std::string& title) {
        return RunUntil([&] { return SawTitle(title); });
    }

    // Closes every warning box as soon as it shows, remembering its text.
    void AnswerWarnings() {
        answering_ = g_timeout_add(
            50,
            +[](gpointer data) -> gboolean {
                auto* seen = static_cast<std::vector<std::string>*>(data);
                GList* windows = gtk_window_list_toplevels();
                for (GList* w = windows; w != nullptr; w = w->next) {
                    if (!GTK_IS_MESSAGE_DIALOG(w->data)) continue;
                    gchar* text = nullptr;
                    g_object_get(w->data, "text", &text, nullptr);
                    seen->push_back(std::string(gtk_window_get_title(GTK_WINDOW(w->data))) + "|" +
                                    (text != nullptr ? text : ""));
                    g_free(text);
                    gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_OK);
                }
                g_list_free(windows);
                return G_SOURCE_CONTINUE;
            },
            &warnings_);
    }

    // The warning box does not block the page, which may answer before the
    // poller of AnswerWarnings has seen the box: wait for `count` boxes.
    bool WaitWarnings(std::size_t count) {
        return RunUntil([&] { return warnings_.size() >= count; }) && warnings_.size() == count;
    }

    // Records and answers every dialog the view lets through (confirm: true,
    // prompt: "typed"): runs after the view's own handler.
    void RecordDialogs() {
        g_signal_connect(
            view_->WebView(), "script-dialog",
            G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* d,
                           std::vector<std::string>* seen) -> gboolean {
                seen->push_back(webkit_script_dialog_get_message(d));
                if (webkit_script_dialog_get_dialog_type(d) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
                    webkit_script_dialog_confirm_set_confirmed(d, TRUE);
                }
                if (webkit_script_dialog_get_dialog_type(d) == WEBKIT_SCRIPT_DIALOG_PROMPT) {
                    webkit_script_dialog_prompt_set_text(d, "typed");
                }
                return TRUE;
            }),
            &dialogs_);
    }

    void InstallGame() {
        WriteFile(dir_.path() / "game/qor.exe",
                  "#!/bin/sh\necho \"$@\" > '" + (dir_.path() / "args").string() + "'\n");
        fs::permissions(dir_.path() / "game/qor.exe", fs::perms::owner_all);
    }

    testsupport::TempDir dir_;
    TestServer a_{PagesIn(dir_.path() / "a")};
    TestServer b_{PagesIn(dir_.path() / "b")};
    std::shared_ptr<HostLog> host_ = std::make_shared<HostLog>();
    DownloadConfig config_;
    CmdLineValues cmdline_;
    std::unique_ptr<LoginBridge> bridge_;
    std::unique_ptr<CBaseHtmlView> view_;
    std::vector<std::string> titles_;
    std::vector<std::string> warnings_;
    std::vector<std::string> dialogs_;
    guint answering_ = 0;
};

TEST_F(HtmlViewTest, LoadsTheLauncherPageAtItsFrameAndRaisesTheWindow) {
    Open(Url(a_, "probe.html"));
    ASSERT_TRUE(WaitTitle("function")) << "the launcher page has the bridge";
    ASSERT_TRUE(RunUntil([&] { return host_->loaded >= 1; }));
    GtkWidget* widget = GTK_WIDGET(view_->WebView());
    GtkAllocation box;
    gtk_widget_get_allocation(widget, &box);
    EXPECT_EQ(box.x, dialog_layout::kPageRect.x);
    EXPECT_EQ(box.y, dialog_layout::kPageRect.y);
    EXPECT_EQ(box.width, dialog_layout::kPageRect.width);
    EXPECT_EQ(box.height, dialog_layout::kPageRect.height);
    EXPECT_TRUE(webkit_settings_get_javascript_can_open_windows_automatically(
        webkit_web_view_get_settings(view_->WebView())));
}

TEST_F(HtmlViewTest, AppLoginStartsTheGameAndClosesTheWindowAfterAnswering) {
    InstallGame();
    g_bGameReady = true;
    cmdline_.winId = -3;
    Open(Url(a_, "login.html?arg=cGxheWVyMQ=="));
    // Only a call answered with true closes the window; the page's own title
    // may not come back before the view goes with it.
    ASSERT_TRUE(RunUntil([&] { return host_->destroyed == 1; }));
    EXPECT_TRUE(warnings_.empty());
    ASSERT_TRUE(RunUntil([&] { return !ReadFile(dir_.path() / "args").empty(); }));
    EXPECT_EQ(ReadFile(dir_.path() / "args"), "cGxheWVyMQ== -3 1312 end\n");
}

// The start loads the launcher page again; a call from that load, made
// before the window has gone, starts nothing.
TEST_F(HtmlViewTest, AppLoginStartsTheGameOncePerWindow) {
    WriteFile(dir_.path() / "a/every-load.html", R"(<html><head><script>
document.title = 'call:' + window.external.AppLogin('cGxheWVyMQ==');
</script></head></html>)");
    InstallGame();
    g_bGameReady = true;
    host_->closesLate = true;
    StartLog();
    Open(Url(a_, "every-load.html"));
    ASSERT_TRUE(WaitTitle("call:false")) << testing::PrintToString(titles_);
    EXPECT_EQ(host_->destroyed, 1);
    const std::string log = StopLogAndRead();
    EXPECT_EQ(Count(log, "AppLogin Start Game"), 1u) << log;
}

TEST_F(HtmlViewTest, AppLoginWarnsAndReloadsWhileTheGameIsNotReady) {
    InstallGame();  // present on disk, yet the package work is not over
    AnswerWarnings();
    Open(Url(a_, "login.html?arg=cGxheWVyMQ=="));
    ASSERT_TRUE(WaitTitle("load2:skip")) << "the page is loaded again after the warning";
    EXPECT_TRUE(SawTitle("load1:false"));
    ASSERT_TRUE(WaitWarnings(1));
    EXPECT_EQ(warnings_[0], "来自网页的消息|游戏正在下载");
    EXPECT_EQ(host_->destroyed, 0);
    EXPECT_FALSE(fs::exists(dir_.path() / "args"));
}

TEST_F(HtmlViewTest, AppLoginRefusesAMissingGameOrABadArgument) {
    StartLog();
    g_bGameReady = true;  // the package work ended, but no game file
    AnswerWarnings();
    Open(Url(a_, "login.html?arg=cGxheWVyMQ=="));
    ASSERT_TRUE(WaitTitle("load2:skip"));
    EXPECT_TRUE(WaitWarnings(1));

    InstallGame();
    titles_.clear();
    view_.reset();
    Open(Url(a_, "login.html?arg=not-base64!"));
    ASSERT_TRUE(WaitTitle("load1:false"));
    EXPECT_TRUE(WaitWarnings(2));
    EXPECT_EQ(host_->destroyed, 0);
    EXPECT_FALSE(fs::exists(dir_.path() / "args"));
    // A refused call never reads as a start in the log.
    const std::string log = StopLogAndRead();
    EXPECT_NE(log.find("AppLogin login argument is not base64"), std::string::npos) << log;
    EXPECT_EQ(log.find("AppLogin Start Game"), std::string::npos) << log;
}

// A Windows qor.exe starts through the runner, with the game's own argument
// vector after the runner's and in the same directory; without a runner the
// page gets false and the player a box that says what is missing.
TEST_F(HtmlViewTest, AWindowsGameStartsThroughTheRunnerOrNotAtAll) {
    // The smallest file that reads as a Windows program.
    const fs::path game = dir_.path() / "game/qor.exe";
    WriteFile(game, std::string("MZ\x90\0\x03\0\0\0PE\0\0", 14));
    fs::permissions(game, fs::perms::owner_all);
    // A recording runner, also under the name of the default one; and a
    // directory with no runner at all.
    const fs::path bin = dir_.path() / "bin";
    const fs::path empty = dir_.path() / "empty";
    fs::create_directories(bin);
    fs::create_directories(empty);
    const fs::path args = dir_.path() / "args";
    const fs::path cwd = dir_.path() / "cwd";
    WriteFile(bin / "my runner", "#!/bin/sh\nprintf '%s|' \"$@\" > '" + args.string() +
                                     "'\npwd > '" + cwd.string() + "'\n");
    fs::permissions(bin / "my runner", fs::perms::owner_all);
    fs::create_symlink(bin / "my runner", bin / "wine");
    fs::create_symlink(bin / "my runner", bin / "runner");
    g_bGameReady = true;
    StartLog();
    AnswerWarnings();
    const std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
    const std::string tail = game.string() + "|cGxheWVyMQ==|0|1312|end|";

    const struct {
        const char* name;
        std::string setting;  // KRN_GAME_RUNNER
        fs::path onPath;      // the only directory on PATH
        std::string args;     // what the runner gets; empty: refused
    } cases[] = {
        {"wine on PATH by default", "", bin, tail},
        // Split at spaces: a link to the script gives a path without spaces.
        {"the setting's words first", (bin / "runner").string() + " --opt  x", empty,
         "--opt|x|" + tail},
        {"nothing set and no wine", "", empty, ""},
        {"a setting that names nothing", (bin / "absent").string(), bin, ""},
    };
    int closed = 0;
    std::size_t boxes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("KRN_GAME_RUNNER", c.setting.c_str(), 1);
        setenv("PATH", c.onPath.c_str(), 1);
        fs::remove(args);
        fs::remove(cwd);
        titles_.clear();
        view_.reset();
        Open(Url(a_, "login.html?arg=cGxheWVyMQ=="));
        if (c.args.empty()) {
            ASSERT_TRUE(WaitTitle("load1:false"));
            ASSERT_TRUE(WaitWarnings(++boxes));
            EXPECT_NE(warnings_.back().find("Wine"), std::string::npos) << warnings_.back();
            EXPECT_EQ(host_->destroyed, closed);
            EXPECT_FALSE(fs::exists(args));
            continue;
        }
        // Only a call answered with true closes the window.
        ASSERT_TRUE(RunUntil([&] { return host_->destroyed == closed + 1; }));
        ++closed;
        ASSERT_TRUE(RunUntil([&] { return fs::exists(cwd); }));
        EXPECT_EQ(ReadFile(args), c.args);
        EXPECT_EQ(ReadFile(cwd), fs::current_path().string() + "\n") << "same directory";
        EXPECT_EQ(warnings_.size(), boxes);
    }
    setenv("PATH", path.c_str(), 1);

    const std::string log = StopLogAndRead();
    EXPECT_EQ(Count(log, "qor.exe is a Windows program and no runner was found"), 2u) << log;
    EXPECT_EQ(Count(log, "AppLogin Start Game"), 2u) << "a refused call logs no start";
    EXPECT_EQ(Count(log, "AppLogin Windows game, runner:wine\r\n"), 1u) << log;
    EXPECT_EQ(Count(log, "runner:" + (bin / "runner").string() + " --opt x\r\n"), 1u) << log;
}

TEST_F(HtmlViewTest, OnlyTheLauncherPagesOriginGetsTheBridge) {
    InstallGame();
    g_bGameReady = true;
    StartLog();
    // The launcher page redirects to another port of the same host, which is
    // another origin: its calls are refused and logged once for the load.
    Open(Url(a_, "redirect.html"));
    ASSERT_TRUE(WaitTitle("foreign:false,false,false"));

    // The launcher page framed by a foreign page: its call starts nothing.
    webkit_web_view_load_uri(view_->WebView(), Url(b_, "frame.html").c_str());
    ASSERT_TRUE(WaitTitle("frame:false"));
    RunUntil([] { return false; }, 1);
    EXPECT_EQ(host_->destroyed, 0);
    EXPECT_TRUE(warnings_.empty());
    EXPECT_FALSE(fs::exists(dir_.path() / "args"));

    const std::string log = StopLogAndRead();
    const std::string b_origin = b_.Origin();
    EXPECT_EQ(Count(log, "AppLogin refused for page:" + b_origin + "\r\n"), 2u) << log;
    EXPECT_EQ(log.find("AppLogin Start Game"), std::string::npos);
}

// The log names the origin the view computed, never the text a page put in
// its refusal: a foreign frame cannot make it show the launcher's own origin
// as refused, nor add a line.
TEST_F(HtmlViewTest, ARefusalLogsTheViewsOwnOriginNeverThePagesText) {
    InstallGame();
    g_bGameReady = true;
    StartLog();
    Open(Url(a_, "framed-liar.html"));
    ASSERT_TRUE(WaitTitle("liar:false,false"));
    const std::string log = StopLogAndRead();
    EXPECT_EQ(Count(log, "AppLogin refused for a frame of another origin in page:" + a_.Origin() +
                             "\r\n"),
              1u)
        << log;
    EXPECT_EQ(log.find("AppLogin refused for page:"), std::string::npos) << log;
    EXPECT_EQ(log.find("LOG_INFO AppLogin Start Game"), std::string::npos) << log;
    EXPECT_EQ(host_->destroyed, 0);
}

// A document of the launcher's origin inside a frame of another origin is not
// the launcher's: an ad that frames the login page with its own query starts
// nothing. The same page inside the launcher's own frame logs in.
TEST_F(HtmlViewTest, AppLoginOnlyForAFrameWhoseEveryAncestorIsTheLaunchers) {
    WriteFramedPages();
    InstallGame();
    g_bGameReady = true;
    StartLog();
    Open(Url(a_, "ad-call.html"));
    ASSERT_TRUE(WaitTitle("call:false"));
    RunUntil([] { return false; }, 1);
    EXPECT_EQ(host_->destroyed, 0);
    EXPECT_FALSE(fs::exists(dir_.path() / "args"));

    webkit_web_view_load_uri(view_->WebView(), Url(a_, "own-call.html").c_str());
    ASSERT_TRUE(RunUntil([&] { return host_->destroyed == 1; }));
    ASSERT_TRUE(RunUntil([&] { return !ReadFile(dir_.path() / "args").empty(); }));
    EXPECT_EQ(ReadFile(dir_.path() / "args"), "cGxheWVyMQ== 0 1312 end\n");
    const std::string log = StopLogAndRead();
    EXPECT_EQ(Count(log, "AppLogin refused for a frame inside a frame of another origin in page:" +
                             a_.Origin() + "\r\n"),
              1u)
        << log;
    EXPECT_EQ(Count(log, "AppLogin Start Game"), 1u) << log;
}

// A foreign frame's alert, confirm and prompt return at once as if dismissed,
// also from a fresh window of its own and from a launcher document it frames;
// the launcher's own document keeps its dialogs.
TEST_F(HtmlViewTest, OnlyTheLaunchersOwnDocumentsShowScriptDialogs) {
    WriteFramedPages();
    // The foreign frame alone first: the log names its origin.
    WriteFile(dir_.path() / "a/one-ad.html",
              "<html><body><iframe src='" + Url(b_, "phish.html") +
                  "'></iframe><script>onmessage = function (e) { if (e.data.indexOf('phish:') "
                  "=== 0) document.title = 'one-' + e.data; };</script>");
    StartLog();
    Open(Url(a_, "one-ad.html"));
    RecordDialogs();
    ASSERT_TRUE(WaitTitle("one-phish:undefined,false,null"));
    webkit_web_view_load_uri(view_->WebView(), Url(a_, "dialogs.html").c_str());
    ASSERT_TRUE(WaitTitle("ask:undefined,false,null|fresh:null|phish:undefined,false,null"))
        << testing::PrintToString(titles_) << testing::PrintToString(dialogs_);
    EXPECT_TRUE(dialogs_.empty()) << dialogs_[0];
    // Then the launcher's page itself asks.
    ASSERT_TRUE(WaitTitle("ask:undefined,true,typed"));
    const std::vector<std::string> shown = {
        "hello", "sure?", "Varnholm: your session expired. Re-enter your password"};
    EXPECT_EQ(dialogs_, shown);
    const std::string log = StopLogAndRead();
    // The first load's line names the foreign frame.
    const std::string line =
        "script dialog not shown, from:" + b_.Origin() + " in page:" + a_.Origin() + "\r\n";
    EXPECT_EQ(log.find("script dialog not shown, from:"), log.find(line)) << log;
    EXPECT_EQ(Count(log, "script dialog not shown, from:"), 2u) << "once per load: " << log;
}

// Nothing a document of the page asks for is saved, whoever asks and however:
// an attachment, a type the view does not show, a download link, the
// launcher page's own attachment. Each is logged with its address.
TEST_F(HtmlViewTest, EveryDownloadIsCancelledAndLogged) {
    const fs::path downloads = TheToolkit().Downloads();
    WriteFile(downloads / "tax-return-2026.pdf", "the player's own");
    WriteFile(dir_.path() / "b/payload.txt", "#!/bin/sh\necho owned\n");
    WriteFile(dir_.path() / "b/payload.bin", std::string(4096, '\x01'));
    WriteFile(dir_.path() / "a/own.txt", "own");
    const std::vector<std::string> addresses = {
        Url(b_, "payload.txt?attachment=new-from-ad.sh"),
        Url(b_, "payload.txt?attachment=tax-return-2026.pdf"),
        Url(b_, "payload.txt?link"),
        Url(a_, "own.txt?attachment=own.txt"),
    };
    // WebKit shows nothing of a type it cannot show in a frame, yet it must
    // not save it either.
    std::string frames = "<iframe src='" + Url(b_, "payload.bin") + "'></iframe>";
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (i == 2) continue;
        frames += "<iframe src='" + addresses[i] + "'></iframe>";
    }
    WriteFile(dir_.path() / "b/ad.html",
              "<html><body><a id=d download='bash_profile' href='" + addresses[2] +
                  "'>x</a><script>onload = function () { document.getElementById('d').click(); "
                  "};</script></body></html>");
    WriteFile(dir_.path() / "a/downloads.html", "<html><body><iframe src='" + Url(b_, "ad.html") +
                                                    "'></iframe>" + frames + "</body></html>");
    StartLog();
    Open(Url(a_, "downloads.html"));
    const fs::path logs = dir_.path() / "logs";
    ASSERT_TRUE(RunUntil([&] {
        return Count(testsupport::ReadLogFiles(logs), "page download cancelled:") >=
               addresses.size();
    })) << testsupport::ReadLogFiles(logs);
    RunUntil([] { return false; }, 1);
    const std::string log = StopLogAndRead();
    for (const std::string& address : addresses) {
        EXPECT_EQ(Count(log, "page download cancelled:" + address + "\r\n"), 1u) << log;
    }
    // WebKit keeps its caches in the home's dot folders.
    std::vector<std::string> saved;
    for (const fs::path& dir : {downloads, TheToolkit().Home()}) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (dir == downloads || !name.starts_with(".")) saved.push_back(name);
        }
    }
    EXPECT_EQ(saved, std::vector<std::string>{"tax-return-2026.pdf"})
        << testing::PrintToString(saved);
    EXPECT_EQ(ReadFile(downloads / "tax-return-2026.pdf"), "the player's own");
}

TEST_F(HtmlViewTest, AGuessedPrefixIsAnOrdinaryConfirm) {
    InstallGame();
    g_bGameReady = true;
    Open(Url(a_, "forge.html"));
    std::vector<std::string> dialogs;
    // Runs after the view's own handler, which lets ordinary dialogs through.
    g_signal_connect(view_->WebView(), "script-dialog",
                     G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* d,
                                    std::vector<std::string>* seen) -> gboolean {
                         seen->push_back(webkit_script_dialog_get_message(d));
                         webkit_script_dialog_confirm_set_confirmed(d, TRUE);
                         return TRUE;
                     }),
                     &dialogs);
    ASSERT_TRUE(WaitTitle("forge:true"));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(host_->destroyed, 0);
    EXPECT_FALSE(fs::exists(dir_.path() / "args"));
}

TEST_F(HtmlViewTest, NewWindowsGoToTheDefaultBrowserAndLinksStayInTheView) {
    Open(Url(a_, "links.html"));
    ASSERT_TRUE(WaitTitle("asked"));
    const fs::path opened = TheToolkit().Opened();
    ASSERT_TRUE(RunUntil([&] {
        const std::string s = ReadFile(opened);
        return s.find("blank.html") != std::string::npos &&
               s.find("opened.html") != std::string::npos;
    })) << ReadFile(opened);
    EXPECT_EQ(ReadFile(opened).find("krn-other:"), std::string::npos) << "only web addresses leave";
    EXPECT_EQ(webkit_web_view_get_uri(view_->WebView()), Url(a_, "links.html"));

    const int loads = host_->loaded;
    webkit_web_view_evaluate_javascript(view_->WebView(), "document.getElementById('o').click()",
                                        -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(WaitTitle("foreign:false,false,false"))
        << "an ordinary link navigates the view itself";
    EXPECT_EQ(webkit_web_view_get_uri(view_->WebView()), Url(b_, "probe.html"));
    EXPECT_GT(host_->loaded, loads) << "every finished load reaches the dialog's rules";
}

TEST_F(HtmlViewTest, AWindowOpenedWithoutAnAddressSendsItsFirstAddressToTheBrowser) {
    Open(Url(a_, "blank.html"));
    ASSERT_TRUE(WaitTitle("opened:true,true")) << "the page gets a window to navigate";
    const fs::path opened = TheToolkit().Opened();
    ASSERT_TRUE(RunUntil([&] { return ReadFile(opened).find("later.html") != std::string::npos; }))
        << ReadFile(opened);
    RunUntil([] { return false; }, 1);
    EXPECT_EQ(ReadFile(opened), Url(b_, "later.html") + "\n") << "once, and nothing for blank";
    EXPECT_EQ(webkit_web_view_get_uri(view_->WebView()), Url(a_, "blank.html"));
}

// Blank windows are caught for the launcher page's own documents only, so a
// foreign frame cannot use up the catchers.
TEST_F(HtmlViewTest, AForeignFrameGetsNoBlankWindowsAndLeavesTheLaunchersAlone) {
    Open(Url(a_, "catch.html"));
    ASSERT_TRUE(WaitTitle("mine:true")) << "the launcher page still gets its window";
    const fs::path opened = TheToolkit().Opened();
    ASSERT_TRUE(RunUntil([&] { return ReadFile(opened).find("mine.html") != std::string::npos; }))
        << ReadFile(opened);
    RunUntil([] { return false; }, 1);
    EXPECT_EQ(ReadFile(opened), Url(b_, "mine.html") + "\n");
}

// The warning box while the game is not in place: one box however often the
// page calls, and the page loads again only once the player has closed it.
TEST_F(HtmlViewTest, AppLoginWarnsOnceAndReloadsAfterTheBoxIsClosed) {
    InstallGame();  // present on disk, yet the package work is not over
    Open(Url(a_, "retry.html"));
    ASSERT_TRUE(WaitTitle("retry1:10"));
    const auto boxes = [] {
        std::vector<GtkWidget*> found;
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w != nullptr; w = w->next) {
            if (GTK_IS_MESSAGE_DIALOG(w->data)) found.push_back(GTK_WIDGET(w->data));
        }
        g_list_free(windows);
        return found;
    };
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_FALSE(SawTitle("retry2:1")) << "no reload while the box is up";
    EXPECT_EQ(host_->loaded, 1) << "one load, one call of the rules and one web_load";

    gtk_dialog_response(GTK_DIALOG(boxes()[0]), GTK_RESPONSE_OK);
    ASSERT_TRUE(WaitTitle("retry2:5")) << "the page loads again once the box is closed";
    EXPECT_EQ(boxes().size(), 1u) << "and its next call shows the box again";
    EXPECT_EQ(host_->loaded, 2);
    EXPECT_FALSE(fs::exists(dir_.path() / "args"));
}

// Every finished document tells the dialog's rules and sends "web_load": each frame,
// of any origin, and the top page.
TEST_F(HtmlViewTest, EveryFrameAndThePageReportTheirLoad) {
    Open(Url(a_, "frames.html"));
    ASSERT_TRUE(WaitTitle("frames"));
    ASSERT_TRUE(RunUntil([&] { return host_->loaded >= 3; })) << host_->loaded;
    RunUntil([] { return false; }, 1);
    EXPECT_EQ(host_->loaded, 3);
}

// Clicks the root window at `x`, `y` through the X test extension.
bool ClickAt(int x, int y) {
    return TheToolkit().xvfb.Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) +
                                     " click 1") == 0;
}

TEST_F(HtmlViewTest, AForeignFrameOpensTheBrowserOnlyWhenClicked) {
    StartLog();
    Open(Url(a_, "host.html"));
    ASSERT_TRUE(WaitTitle("host:spammed"));
    RunUntil([] { return false; }, 2);
    const fs::path opened = TheToolkit().Opened();
    EXPECT_EQ(ReadFile(opened), "") << "no window without a click";

    // The player clicks the frame's button.
    GtkWidget* widget = GTK_WIDGET(view_->WebView());
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int x = 0;
    int y = 0;
    int left = 0;
    int upper = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &left, &upper);
    ASSERT_TRUE(gtk_widget_translate_coordinates(widget, top, 200, 150, &x, &y));
    ASSERT_TRUE(ClickAt(left + x, upper + y));
    ASSERT_TRUE(RunUntil([&] { return !ReadFile(opened).empty(); }));
    RunUntil([] { return false; }, 1);
    EXPECT_EQ(ReadFile(opened), Url(b_, "clicked.html") + "\n");

    const std::string log = StopLogAndRead();
    const std::string b_origin = b_.Origin();
    EXPECT_EQ(Count(log, "new window not opened, no user gesture, from:" + b_origin + "\r\n"), 1u)
        << log;
}

TEST_F(HtmlViewTest, TheLauncherPageRetriesAfterTheWarningUntilTheGameIsReady) {
    // The demo servers' launcher page (tools/page/).
    TestServer::Options options;
    options.launcherPage = true;
    options.httpsPort = -1;
    TestServer page(options);
    ASSERT_TRUE(page.ok()) << "the demo servers did not start";
    InstallGame();
    AnswerWarnings();
    Open(page.HttpUrl("/url/rozeriz.php?gn=qor&auto=%E7%8E%A9%E5%AE%B6one"));
    ASSERT_TRUE(RunUntil([&] { return warnings_.size() == 1; }));
    g_bGameReady = true;  // the package work ends while the page waits to retry
    ASSERT_TRUE(RunUntil([&] { return host_->destroyed == 1; }));
    EXPECT_EQ(warnings_.size(), 1u);
    ASSERT_TRUE(RunUntil([&] { return !ReadFile(dir_.path() / "args").empty(); }));
    // "玩家one" in UTF-8, base64.
    EXPECT_EQ(ReadFile(dir_.path() / "args"), "546p5a62b25l 0 1312 end\n");
}

}  // namespace
