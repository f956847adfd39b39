// Placeholder: filled in with the install steps.
#include "app/Install.h"

#include "app/KRNLaunch.h"

void EnableDebugPrivilege() {}
void SetBrowserEmulation() {}
void PrepareInstallDirectory() {}
void InstallLauncherCopy() {}
bool WriteResourceToFile(const std::wstring&, unsigned, const ResourceModule&, const std::wstring&) {
    return false;
}
bool CKRNLaunchApp::InstallPayloads() { return true; }
bool CKRNLaunchApp::CreateDesktopShortcut() { return true; }
