// The start-up and shutdown order of the launcher.
#include "app/KRNLaunch.h"

#include <optional>

#include "app/Install.h"
#include "app/SingleInstance.h"
#include "net/DownloadEngine.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "platform/WindowSystem.h"
#include "ui/MainDlg.h"
#include "util/Log.h"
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

}  // namespace

bool CKRNLaunchApp::InitInstance() {
    EnsureSingleInstance();
    EnableDebugPrivilege();
    SetBrowserEmulation();
    PrepareInstallDirectory();
    HoldInstanceLock();
    InstallLauncherCopy();
    StartLogging();
    LogInstallDirectoryRefusal();
    LogWorkDirectory();
    CheckDownloadConfig();
    ParseCmdLine();
    InstallPayloads();
    // The window system's start-up stands for the platform start-ups of the
    // original order (object linking, common controls, control container);
    // the later ones (shell manager, registry key name, picture library) need
    // nothing here: the toolkit draws pictures without a start-up of its own.
    const bool haveDisplay = platform::InitWindowSystem();
    DownloadEngine::GetInstance().ReportEvent("launch_start");
    if (!haveDisplay) {
        LOGI("window err:cannot open the display");
        return false;
    }
    {
        MainDlg dlg;
        dlg.DoModal();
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
