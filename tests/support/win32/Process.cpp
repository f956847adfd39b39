/*
 * Starts a child with CreateProcessW from a command line that CommandLine quotes, and keeps its
 * handles in info_ until the destructor. A zeroed info_ marks a failed start, and the other
 * methods test for it through ok() before they touch a handle.
 */
#include "tests/support/win32/Process.h"

namespace testsupport {

std::wstring CommandLine(const std::vector<std::wstring>& argv) {
    std::wstring line;
    for (const std::wstring& field : argv) {
        if (!line.empty()) line += L' ';
        if (!field.empty() && field.find_first_of(L" \t\"") == std::wstring::npos) {
            line += field;
            continue;
        }
        line += L'"';
        // Length of the current run of backslashes, held back until the next character shows
        // whether to double it: a\"b is written as "a\\\"b", and a run before an ordinary
        // character stays as it is.
        std::size_t backslashes = 0;
        for (const wchar_t c : field) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            // Backslashes before a quote are doubled, and the quote escaped.
            line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
            backslashes = 0;
            line += c;
        }
        // Before the closing quote, too.
        line.append(2 * backslashes, L'\\');
        line += L'"';
    }
    return line;
}

Process::Process(const std::vector<std::wstring>& argv, const std::filesystem::path& cwd) {
    // CreateProcessW may write to its command line, so it gets a buffer of its own.
    std::wstring line = CommandLine(argv);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        cwd.empty() ? nullptr : cwd.c_str(), &startup, &info_)) {
        info_ = {};
    }
}

Process::~Process() {
    if (!ok()) return;
    Kill();
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

bool Process::Running() const {
    return ok() && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> Process::Wait(std::chrono::milliseconds limit) const {
    DWORD code = 0;
    if (!ok() ||
        WaitForSingleObject(info_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(info_.hProcess, &code)) {
        return std::nullopt;
    }
    return code;
}

void Process::Kill() {
    if (!Running()) return;
    TerminateProcess(info_.hProcess, 1);
    // TerminateProcess returns before the child has ended, so wait for it, five seconds at most.
    WaitForSingleObject(info_.hProcess, 5000);
}

}  // namespace testsupport
