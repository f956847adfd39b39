// Shared libraries loaded at run time from a file, and the symbols they export.
#pragma once

#include <memory>
#include <string>

namespace platform {

class SharedLibrary {
public:
    // Loads the library at `path`; on failure gives nullptr and the system's
    // reason in `error`.
    static std::unique_ptr<SharedLibrary> Load(const std::wstring& path, std::string& error);
    ~SharedLibrary();  // unloads it
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Address of the exported symbol `name`, or nullptr.
    void* Symbol(const char* name) const;

private:
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

}  // namespace platform
