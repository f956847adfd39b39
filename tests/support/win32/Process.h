// One child process of a Windows test: a program built beside the tests, the
// uninstaller, a host window. Every Windows test starts its children through
// this class, so each one is ended and its handles closed when the object
// goes away, whatever the test did.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class Process {
public:
    // Starts `argv` (argv[0] a program's path; each field reaches the child
    // whole, as its C runtime parses the command line) in `cwd` (empty: this
    // process's current directory).
    explicit Process(const std::vector<std::wstring>& argv, const std::filesystem::path& cwd = {});
    // A child still running is terminated.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool ok() const { return info_.hProcess != nullptr; }
    DWORD pid() const { return info_.dwProcessId; }
    bool Running() const;
    // The exit code, or nothing when the child still runs after `limit`.
    std::optional<DWORD> Wait(std::chrono::milliseconds limit = std::chrono::seconds(8)) const;
    // Terminates the child when it still runs and waits for its end.
    void Kill();

private:
    PROCESS_INFORMATION info_{};
};

// `argv` as one command line: a field is quoted when empty or when it holds a
// blank or a quote, with the C runtime's rules for backslashes before quotes.
std::wstring CommandLine(const std::vector<std::wstring>& argv);

}  // namespace testsupport
