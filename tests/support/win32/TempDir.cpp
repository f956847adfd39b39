/*
 * Gives each test its own directory and finds, reads and waits for files. WaitForFile leaves the
 * polling to WaitUntil and takes a successful exclusive open as the sign that a file is complete.
 */
#include "tests/support/win32/TempDir.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/Paths.h"
#include "tests/support/WaitUntil.h"

namespace testsupport {

TempDir::TempDir(const std::wstring& leaf) {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    static int counter = 0;
    // The process id separates test programs running at the same time, and the counter separates
    // the directories of one program.
    path_ = std::filesystem::path(temp) / (leaf + L"-" + std::to_wstring(GetCurrentProcessId()) +
                                           L"-" + std::to_wstring(++counter));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // A test may have left its current directory inside.
    SetCurrentDirectoryW(path_.parent_path().c_str());
    // With an error_code, a file still held open cannot make the destructor throw.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::wstring BuiltFile(const std::wstring& name) {
    return (std::filesystem::path(platform::ExecutablePath()).parent_path() / name).wstring();
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WaitForFile(const std::filesystem::path& path) {
    return WaitUntil(
        [&] {
            // The writer holds the file without sharing until it is complete.
            HANDLE h =
                CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            // Covers both a file that does not exist yet and one that another handle still has
            // open; either way the poll goes on.
            if (h == INVALID_HANDLE_VALUE) return false;
            CloseHandle(h);
            return true;
        },
        std::chrono::seconds(15));
}

}  // namespace testsupport
