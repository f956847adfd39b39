// The Windows tests' files: a fresh directory under the system's temporary
// folder, removed with its contents at the end of the test; the programs
// built beside the tests; reading a file and waiting for one.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class TempDir {
public:
    // `leaf` starts the directory's name; it may hold characters outside the
    // ANSI code page on purpose.
    explicit TempDir(const std::wstring& leaf = L"krn");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return (path_ / name).wstring(); }

private:
    std::filesystem::path path_;
};

// Full path of a file built next to the running test program.
std::wstring BuiltFile(const std::wstring& name);

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Waits (WaitUntil, some seconds at most) until `path` exists and its
// writer has closed it.
bool WaitForFile(const std::filesystem::path& path);

}  // namespace testsupport
