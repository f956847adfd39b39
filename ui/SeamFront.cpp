// The fronts' shared start: the window seam's calls and the page's loads.
#include "ui/SeamFront.h"

#include "app/LauncherDialog.h"
#include "app/LoginBridge.h"
#include "ui/MainDlg.h"

#include "platform/MessageBox.h"
#include "platform/WindowFinder.h"
#include "platform/WindowSystem.h"

bool SeamFront::WindowWithTitleExists(const std::string& utf8Title) {
    return platform::WindowWithTitleExists(utf8Title);
}

bool SeamFront::RaiseOwnedWindow(std::int64_t window, const std::string& utf8Title, long ownerPid) {
    return platform::RaiseOwnedWindow(window, utf8Title, ownerPid);
}

bool SeamFront::InitWindowSystem() { return platform::InitWindowSystem(); }

int SeamFront::RunMainDialog(LauncherDialog& dialog, LoginBridge& bridge) {
    // Set before DoModal, which builds the window and its page, so that the first load is reported
    // too.
    bridge.TellPageLoads([&dialog] { dialog.OnPageLoaded(); });
    MainDlg dlg(dialog, bridge);
    const int result = dlg.DoModal();
    // The callback holds a reference to dialog. Clearing it here keeps the bridge from calling
    // into the rules after this function has returned.
    bridge.TellPageLoads({});
    return result;
}

void SeamFront::ShowStartFailure(const std::wstring& caption, const std::wstring& text) {
    // The box needs an open window system. When that cannot be opened, the failure is not shown
    // here.
    if (platform::InitWindowSystem()) platform::ShowWarningBoxAndWait(caption, text);
}
