// AppLogin: the page's call that starts the game once its files are in place.
#include "app/LoginBridge.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/GameCommandLine.h"
#include "app/GameRunner.h"
#include "app/GameState.h"
#include "app/WebAddress.h"
#include "log/Log.h"
#include "net/DownloadEngine.h"
#include "platform/CodePage.h"
#include "platform/Process.h"
#include "util/InstallLayout.h"

namespace {

constexpr wchar_t kWarningCaption[] = L"来自网页的消息";
constexpr wchar_t kWarningText[] = L"游戏正在下载";
constexpr wchar_t kRunnerNeededText[] =
    L"游戏是 Windows 程序，需要运行器（例如 Wine）才能启动。\n"
    L"The game is a Windows program: a runner such as Wine is needed to start it.";

// Cancelled downloads logged per load; an address is cut at so many bytes.
constexpr unsigned kMaxLoggedDownloads = 8;
constexpr std::size_t kMaxLoggedAddress = 512;

std::string JoinArguments(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& a : argv) text += (text.empty() ? "" : " ") + a;
    return text;
}

}  // namespace

LoginBridge::LoginBridge(const DownloadConfig& config, const CmdLineValues& cmdline,
                         DownloadEngine& engine)
    : config_(config), cmdline_(cmdline), engine_(engine), page_(PageRules::ForLauncherPage()) {
    // The reason only: the address itself may carry credentials.
    if (!page_.Refusal().empty())
        LOGI("page address refused, no page gets AppLogin: " << page_.Refusal());
}

void LoginBridge::OnLoadStarted() {
    refusal_logged_ = false;
    window_refusal_logged_ = false;
    dialog_refusal_logged_ = false;
    downloads_logged_ = 0;
}

PageRules::Window LoginBridge::OnNewWindow(const std::string& address, bool userGesture,
                                           const std::string& requesterOrigin) {
    const PageRules::Window decision = page_.NewWindow(address, userGesture, requesterOrigin);
    if (decision == PageRules::Window::kNotWeb) {
        const std::optional<WebAddress> parsed = ParseWebAddress(address);
        LOGI("new window not opened, scheme:" << (parsed ? parsed->scheme : std::string()));
    } else if (decision == PageRules::Window::kNoGesture && !window_refusal_logged_) {
        window_refusal_logged_ = true;
        LOGI("new window not opened, no user gesture, from:"
             << (requesterOrigin.empty() ? std::string("(unknown)") : requesterOrigin));
    }
    return decision;
}

void LoginBridge::OnLoadFinished() {
    if (page_loaded_) page_loaded_();
    engine_.ReportEvent("web_load");
}

void LoginBridge::OnRefusedCall(const std::string& documentOrigin) {
    // A page may call again and again; the log hears of it once per load.
    if (refusal_logged_) return;
    refusal_logged_ = true;
    // The view's document has the page's origin: the caller was a frame of
    // another origin inside it, which the view cannot name.
    if (page_.IsLauncherOrigin(documentOrigin)) {
        LOGI("AppLogin refused for a frame of another origin in page:" << documentOrigin);
        return;
    }
    LOGI("AppLogin refused for page:" << documentOrigin);
}

bool LoginBridge::OnCall(PageHost& host, const std::string& frameOrigin,
                         const std::vector<std::string>& ancestorOrigins,
                         const std::string& topOrigin, const std::string& utf8Argument) {
    if (game_started_) return false;
    if (!page_.MayCallAppLogin(frameOrigin, ancestorOrigins, topOrigin)) {
        if (!page_.IsLauncherOrigin(frameOrigin) || !page_.IsLauncherOrigin(topOrigin)) {
            // The document that is not the launcher's: the frame, else the top.
            OnRefusedCall(page_.IsLauncherOrigin(frameOrigin) ? topOrigin : frameOrigin);
        } else if (!refusal_logged_) {
            // A document of the launcher's inside a frame of another origin.
            refusal_logged_ = true;
            LOGI("AppLogin refused for a frame inside a frame of another origin in page:"
                 << topOrigin);
        }
        return false;
    }
    const std::optional<std::wstring> param = platform::Utf8ToWide(utf8Argument);
    return param ? AppLogin(host, *param) : false;
}

bool LoginBridge::OnScriptDialog(const std::string& frameOrigin,
                                 const std::vector<std::string>& ancestorOrigins,
                                 const std::string& topOrigin) {
    if (page_.MayShowScriptDialog(frameOrigin, ancestorOrigins, topOrigin)) return true;
    // A page may ask again and again; the log hears of it once per load.
    if (!dialog_refusal_logged_) {
        dialog_refusal_logged_ = true;
        LOGI("script dialog not shown, from:"
             << (frameOrigin.empty() ? std::string("(a document of another origin)") : frameOrigin)
             << " in page:" << topOrigin);
    }
    return false;
}

void LoginBridge::OnDownload(const std::string& address) {
    if (downloads_logged_ > kMaxLoggedDownloads) return;
    if (++downloads_logged_ > kMaxLoggedDownloads) {
        LOGI("page download cancelled, further ones of this load not logged");
        return;
    }
    std::size_t cut = std::min(address.size(), kMaxLoggedAddress);
    // Not inside a UTF-8 character.
    while (cut < address.size() && cut > 0 && (address[cut] & 0xC0) == 0x80) --cut;
    LOGI("page download cancelled:" << std::string_view(address).substr(0, cut)
                                    << (cut < address.size() ? "..." : ""));
}

bool LoginBridge::AppLogin(PageHost& host, const std::wstring& param) {
    if (game_started_) return false;
    // The game directory's own bytes, as the download, the extraction and the
    // launch use them, whether or not the thread's code set can read them.
    const std::string exe_path = GameExecutablePath(config_.m_strPath);
    // The file is looked at only once the package work is over.
    const bool in_place = g_bGameReady.load() && GameExecutableInPlace(config_.m_strPath);
    if (!in_place) {
        // The page may call again and again while the box is up: one box,
        // and one reload once it is closed.
        if (!warning_showing_) {
            warning_showing_ = true;
            host.ShowWarningBox(kWarningCaption, kWarningText, [this, &host] {
                warning_showing_ = false;
                host.Navigate();
            });
        }
        LOGI("wszExePath:" << exe_path);
        LOGI("AppLogin file does not exist paht");
        return false;
    }

    const std::optional<std::string> login = MakeLoginArgument(param);
    if (!login) {
        host.ShowWarningBox(kWarningCaption, kWarningText, nullptr);
        LOGI("AppLogin login argument is not base64 of a login text");
        return false;
    }
    const std::int64_t main_window = host.MainWindowHandle();
    const std::optional<GameCommandLine> line =
        BuildGameCommandLine(config_.m_strPath, *login, cmdline_.winId, main_window);
    if (!line) {
        host.ShowWarningBox(kWarningCaption, kWarningText, nullptr);
        LOGI("AppLogin command line longer than 1023 bytes");
        return false;
    }
    std::vector<std::string> argv = line->argv;
    // A game built for Windows cannot be started directly here.
    if (platform::WindowsProgramsNeedARunner() && IsWindowsProgram(exe_path)) {
        const std::optional<std::vector<std::string>> runner = FindGameRunner();
        if (!runner) {
            LOGI("AppLogin " << kGameExecutable
                             << " is a Windows program and no runner was found: set "
                                "KRN_GAME_RUNNER or install wine");
            host.ShowWarningBox(kWarningCaption, kRunnerNeededText, nullptr);
            return false;
        }
        argv.insert(argv.begin(), runner->begin(), runner->end());
        LOGI("AppLogin Windows game, runner:" << JoinArguments(*runner));
    }
    // Logged only now: every check that can refuse the call has passed.
    LOGI("AppLogin Start Game");
    // The reload below may call again before the window has gone.
    game_started_ = true;
    // The login field is the player's credential: never logged in the clear.
    LOGI(line->masked);
    if (!platform::StartDetached(argv)) {
        LOGI("AppLogin game could not be started");
    }
    engine_.ReportEvent("game_start");
    host.Navigate();
    LOGI("AppLogin Start End");
    return host.ScheduleClose();
}
