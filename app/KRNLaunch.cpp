// The start-up and shutdown order of the launcher.
#include "app/KRNLaunch.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include "app/Install.h"
#include "app/LauncherDialog.h"
#include "app/LauncherFront.h"
#include "app/LoginBridge.h"
#include "app/SingleInstance.h"
#include "log/Log.h"
#include "net/DownloadEngine.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "util/Text.h"

CKRNLaunchApp theApp;

namespace {

void StartLogging() {
    krnlog::Facility& log = krnlog::Facility::Instance();
    log.Configure(kLogConfig);
    krnlog::g_mainLogger = log.FindLogger("Main");
    log.Start();
}

void LogWorkDirectory() {
    // A directory whose name does not decode, or that the thread's code set
    // cannot show, is logged by its bytes.
    const std::string bytes = platform::CurrentDirectoryBytes();
    const std::optional<std::wstring> wide = platform::Utf8ToWide(bytes);
    const std::optional<std::string> work = wide ? WideToAnsi(*wide) : std::nullopt;
    LOGI("work:" << work.value_or(bytes));
}

constexpr wchar_t kStartFailureCaption[] = L"提示";
constexpr wchar_t kNoWorkDirectoryText[] =
    L"安装目录和启动目录都可能被其他用户修改，启动器无法安全运行。\n"
    L"The launcher cannot run safely: the install directory and the directory it "
    L"was started in can both be changed by another user.\n";

// The configuration could not be had, or the server's document cannot be used.
constexpr wchar_t kConfigUnreachableText[] = L"无法连接服务器，请检查网络后重新打开";
constexpr wchar_t kConfigUnusableText[] = L"服务器配置有误，请稍后重新打开";

// A start that cannot go on: the log's last line is in its file, the player
// reads why in a box (none without a front or a display), exit code 1.
[[noreturn]] void StopStart(LauncherFront* front, const std::wstring& text) {
    // While the player reads the box, another start goes its own way instead
    // of waiting for a window that never comes.
    ReleaseInstanceLock();
    krnlog::Facility::Instance().Stop();
    std::cout.flush();
    std::fflush(nullptr);
    if (front != nullptr) front->ShowStartFailure(kStartFailureCaption, text);
    std::fflush(nullptr);
    std::_Exit(1);
}

// Neither the install directory nor the start directory may hold the
// launcher's files: says why on the console and in a box, and ends the
// process with exit code 1 before anything is written.
[[noreturn]] void StopWithoutWorkDirectory(LauncherFront& front) {
    std::wstring text = kNoWorkDirectoryText;
    for (const std::string& line : WorkDirectoryRefusals()) {
        // The names are outside text: they are shown escaped, as the log would.
        const std::string shown = krnlog::EscapeControlBytes(line);
        std::cout << shown << '\n';
        text += L"\n" + platform::Utf8ToWide(shown).value_or(L"");
    }
    StopStart(&front, text);
}

}  // namespace

CKRNLaunchApp::CKRNLaunchApp() = default;

CKRNLaunchApp::~CKRNLaunchApp() = default;

void CKRNLaunchApp::SetFront(std::unique_ptr<LauncherFront> front) { m_front = std::move(front); }

void CKRNLaunchApp::ParseCmdLine() {
    const std::optional<CmdLineValues> values = ReadCmdLine(
        CommandLine(), std::cout,
        [](const CmdLineLogLine& line) { LOGI(line.text << krnlog::Lines{line.lines}); });
    if (!values) return;
    m_nWinId = values->winId;
    m_strFrom = values->from;
    m_strToken = values->token;
}

void CKRNLaunchApp::CheckDownloadConfig() {
    ParsedDownloadConfig parsed = FetchDownloadConfig(DownloadEngine::GetInstance());
    if (!parsed.config) {
        StopStart(m_front.get(), parsed.unreachable ? kConfigUnreachableText : kConfigUnusableText);
    }
    static_cast<DownloadConfig&>(*this) = std::move(*parsed.config);
}

bool CKRNLaunchApp::InstallPayloads() { return ::InstallPayloads(m_strFrom); }

bool CKRNLaunchApp::CreateDesktopShortcut() { return ::CreateDesktopShortcut(m_strFrom); }

bool CKRNLaunchApp::InitInstance() {
    LauncherFront& front = *m_front;
    EnsureSingleInstance(front);
    EnableDebugPrivilege();
    SetBrowserEmulation();
    PrepareInstallDirectory();
    if (!WorkDirectoryTrusted()) StopWithoutWorkDirectory(front);
    if (const std::optional<std::string> why = HoldInstanceLock(front)) {
        // Another copy runs here; this start ends, saying why it could not
        // bring that copy forward.
        StartLogging();
        LOGI("second copy ends:" << *why);
        krnlog::Facility::Instance().Stop();
        std::fflush(stdout);
        std::_Exit(0);
    }
    InstallLauncherCopy();
    StartLogging();
    LogInstallDirectoryRefusal();
    LogWorkDirectory();
    CheckDownloadConfig();
    ParseCmdLine();
    InstallPayloads();
    // The window system's start-up: on Windows object linking, common
    // controls and the control container; the shell manager, registry key
    // name and picture library need nothing here, since the toolkit draws
    // pictures without a start-up of its own.
    const bool haveDisplay = front.InitWindowSystem();
    DownloadEngine& engine = DownloadEngine::GetInstance();
    engine.ReportEvent("launch_start");
    if (!haveDisplay) {
        LOGI("window err:cannot open the display");
        return false;
    }
    {
        const CmdLineValues cmdline = CommandLineValues();
        LauncherDialog dialog(*this, cmdline, engine);
        LoginBridge bridge(*this, cmdline, engine);
        front.RunMainDialog(dialog, bridge);
    }
    ReleaseInstanceLock();
    return false;
}

int CKRNLaunchApp::ExitInstance() {
    LOGI("close launch");
    DownloadEngine::GetInstance().ReportEvent("close launch");
    krnlog::Facility::Instance().Stop();
    return 0;
}
