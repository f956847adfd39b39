// A fresh directory under the system's temporary folder, removed with its
// contents at the end of the test; and the programs built beside the tests.
#pragma once

#include <filesystem>
#include <string>

namespace wintest {

class TestDir {
public:
    // `leaf` may hold characters outside the ANSI code page on purpose.
    explicit TestDir(const std::wstring& leaf = L"krn");
    ~TestDir();
    TestDir(const TestDir&) = delete;
    TestDir& operator=(const TestDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return (path_ / name).wstring(); }

private:
    std::filesystem::path path_;
};

// Full path of a file built next to platform_tests.exe.
std::wstring BuiltFile(const std::wstring& name);

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Waits until `path` exists and its writer has closed it (a limit of some
// seconds for a program to start; no timing is measured).
bool WaitForFile(const std::filesystem::path& path);

}  // namespace wintest
