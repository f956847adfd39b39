// copydata_host.exe started as a separate process with a window of the given
// title; ended (its window closed, else the process) with the object.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "tests/support/win32/Process.h"
#include "tests/support/win32/TempDir.h"

namespace testsupport {

class HostWindow {
public:
    HostWindow(const std::wstring& title, bool iconic);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Null when the host did not come up.
    HWND window() const { return window_; }
    DWORD pid() const { return process_->pid(); }
    // What the host wrote for its `n`-th message (counted from 1): the line
    // "<wParam> <dwData> <size>" and the bytes; empty when it got none.
    std::string Message(int n) const;
    // Whether the host's window has been topmost at some moment.
    bool WasTopmost() const;

private:
    TempDir dir_{L"host"};
    std::unique_ptr<Process> process_;
    HWND window_ = nullptr;
};

}  // namespace testsupport
