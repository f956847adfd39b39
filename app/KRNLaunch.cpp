// The start-up and shutdown order of the launcher.
#include "app/KRNLaunch.h"

#include <optional>

#include "app/Install.h"
#include "app/SingleInstance.h"
#include "net/DownloadEngine.h"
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
    const std::optional<std::string> work = WideToAnsi(platform::CurrentDirectory());
    // A directory the thread's code set cannot show is logged by its bytes.
    LOGI("work:" << work.value_or(platform::CurrentDirectoryBytes()));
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
    LogWorkDirectory();
    CheckDownloadConfig();
    ParseCmdLine();
    InstallPayloads();
    // OLE, the common controls and the control container of the original
    // platform are, here, the window system's one start-up.
    platform::InitWindowSystem();
    DownloadEngine::GetInstance().ReportEvent("launch_start");
    {
        MainDlg dlg;
        dlg.DoModal();
    }
    return false;
}

int CKRNLaunchApp::ExitInstance() {
    LOGI("close launch");
    DownloadEngine::GetInstance().ReportEvent("close launch");
    krnlog::Facility::Instance().Stop();
    return 0;
}
