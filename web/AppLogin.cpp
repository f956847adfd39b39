// AppLogin: the page's call that starts the game once its files are in place.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/GameState.h"
#include "app/KRNLaunch.h"
#include "net/DownloadEngine.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "util/Log.h"
#include "web/BaseHtmlView.h"
#include "web/GameCommandLine.h"
#include "web/GameRunner.h"
#include "web/HtmlViewHost.h"

namespace {

constexpr wchar_t kWarningCaption[] = L"来自网页的消息";
constexpr wchar_t kWarningText[] = L"游戏正在下载";
constexpr wchar_t kRunnerNeededText[] =
    L"游戏是 Windows 程序，需要运行器（例如 Wine）才能启动。\n"
    L"The game is a Windows program: a runner such as Wine is needed to start it.";

// Any entry of that name counts, whatever it is.
bool EntryExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string JoinArguments(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& a : argv) text += (text.empty() ? "" : " ") + a;
    return text;
}

}  // namespace

bool CBaseHtmlView::AppLogin(const std::wstring& param) {
    // The game directory's own bytes, as the download, the extraction and the
    // launch use them, whether or not the thread's code set can read them.
    const std::string exe_path = theApp.m_strPath + "/qor.exe";
    // The file is looked at only once the package work is over.
    const bool in_place = g_bGameReady.load() && EntryExists(exe_path);
    if (!in_place) {
        platform::ShowWarningBox(kWarningCaption, kWarningText);
        Navigate();
        LOGI("wszExePath:" << exe_path);
        LOGI("AppLogin file does not exist paht");
        return false;
    }

    const std::optional<std::string> login = MakeLoginArgument(param);
    if (!login) {
        platform::ShowWarningBox(kWarningCaption, kWarningText);
        LOGI("AppLogin login argument is not base64 of a login text");
        return false;
    }
    const std::int64_t main_window = m_pParent ? m_pParent->NativeHandle() : 0;
    const std::optional<GameCommandLine> line =
        BuildGameCommandLine(theApp.m_strPath, *login, theApp.m_nWinId, main_window);
    if (!line) {
        platform::ShowWarningBox(kWarningCaption, kWarningText);
        LOGI("AppLogin command line longer than 1023 bytes");
        return false;
    }
    std::vector<std::string> argv = line->argv;
    // A game built for Windows cannot be started directly here.
    if (IsWindowsProgram(theApp.m_strPath + "/qor.exe")) {
        const std::optional<std::vector<std::string>> runner = FindGameRunner();
        if (!runner) {
            LOGI(
                "AppLogin qor.exe is a Windows program and no runner was found: set "
                "KRN_GAME_RUNNER or install wine");
            platform::ShowWarningBox(kWarningCaption, kRunnerNeededText);
            return false;
        }
        argv.insert(argv.begin(), runner->begin(), runner->end());
        LOGI("AppLogin Windows game, runner:" << JoinArguments(*runner));
    }
    // Logged only now: every check that can refuse the call has passed.
    LOGI("AppLogin Start Game");
    // The login field is the player's credential: never logged in the clear.
    LOGI(line->masked);
    if (!platform::StartDetached(argv)) {
        LOGI("AppLogin game could not be started");
    }
    DownloadEngine::GetInstance().ReportEvent("game_start");
    Navigate();
    LOGI("AppLogin Start End");
    return ScheduleClose();
}
