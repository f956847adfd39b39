#include "HostWindow.h"

#include <filesystem>

namespace wintest {

HostWindow::HostWindow(const std::wstring& title, bool iconic) {
    std::wstring line = L"\"" + BuiltFile(L"copydata_host.exe") + L"\" \"" + title + L"\" \"" +
                        dir_.path().wstring() + L"\"" + (iconic ? L" iconic" : L"");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process_)) {
        return;
    }
    pid_ = process_.dwProcessId;
    if (!WaitForFile(dir_.path() / "ready.txt")) return;
    window_ = reinterpret_cast<HWND>(
        static_cast<INT_PTR>(std::stoll(ReadFile(dir_.path() / "ready.txt"))));
}

HostWindow::~HostWindow() {
    if (process_.hProcess == nullptr) return;
    if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(process_.hProcess, 1);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

std::string HostWindow::Message(int n) const {
    const std::filesystem::path file = dir_.path() / ("message-" + std::to_string(n) + ".bin");
    return std::filesystem::exists(file) ? ReadFile(file) : std::string();
}

bool HostWindow::WasTopmost() const { return std::filesystem::exists(dir_.path() / "topmost.txt"); }

}  // namespace wintest
