#include "ui/SeamFront.h"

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

void SeamFront::ShowStartFailure(const std::wstring& caption, const std::wstring& text) {
    if (platform::InitWindowSystem()) platform::ShowWarningBoxAndWait(caption, text);
}
