/*
 * Gives each test its own temporary directory and lets it find helper programs and read what they
 * write. A test calls WaitForFile before ReadFile, which cannot tell a missing file from an empty
 * one.
 */
#include "TestDir.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/Paths.h"

namespace wintest {

TestDir::TestDir(const std::wstring& leaf) {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    static int counter = 0;
    // The process id separates parallel runs and the counter separates objects within one run, as
    // in krn-4120-1 and krn-4120-2.
    path_ = std::filesystem::path(temp) / (leaf + L"-" + std::to_wstring(GetCurrentProcessId()) +
                                           L"-" + std::to_wstring(++counter));
    std::filesystem::create_directories(path_);
}

TestDir::~TestDir() {
    // A test may have left its current directory inside.
    SetCurrentDirectoryW(path_.parent_path().c_str());
    // With an error code remove_all does not throw on a file still in use, which in a destructor
    // would end the program.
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
    // 300 tries with 50 ms between them give a limit of about 15 seconds.
    for (int i = 0; i < 300; ++i) {
        // The writer holds the file without sharing until it is complete.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return true;
        }
        Sleep(50);
    }
    return false;
}

}  // namespace wintest
