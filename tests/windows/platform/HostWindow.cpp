/*
 * Starts the host program as a child process and learns about it through files in a temporary
 * directory. The constructor passes that directory on the command line and waits for ready.txt,
 * which holds the window handle as decimal text. Later queries only look at files there.
 */
#include "HostWindow.h"

#include <filesystem>
#include <vector>

namespace testsupport {

HostWindow::HostWindow(const std::wstring& title, bool iconic) {
    std::vector<std::wstring> argv{BuiltFile(L"copydata_host.exe"), title, dir_.path().wstring()};
    if (iconic) argv.push_back(L"iconic");
    process_ = std::make_unique<Process>(argv);
    // On either failure the handle stays null.
    if (!process_->ok() || !WaitForFile(dir_.path() / "ready.txt")) return;
    window_ = reinterpret_cast<HWND>(
        static_cast<INT_PTR>(std::stoll(ReadFile(dir_.path() / "ready.txt"))));
}

// The close is posted, not sent, so a host that no longer answers cannot block here.
HostWindow::~HostWindow() {
    // Asked to close first; the process is ended when it does not.
    if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
    process_->Wait(std::chrono::seconds(10));
}

std::string HostWindow::Message(int n) const {
    const std::filesystem::path file = dir_.path() / ("message-" + std::to_string(n) + ".bin");
    return std::filesystem::exists(file) ? ReadFile(file) : std::string();
}

bool HostWindow::WasTopmost() const { return std::filesystem::exists(dir_.path() / "topmost.txt"); }

}  // namespace testsupport
