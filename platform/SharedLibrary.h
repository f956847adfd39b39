// Shared libraries loaded at run time from a file, and the symbols they export.
#pragma once

#include <memory>
#include <string>

namespace platform {

// Limits where the system looks for the libraries this process loads by bare
// name (those loaded on first use included) to the system's own folder, so
// none is ever taken from the program's folder or the current one. The first
// call of main; nothing to do on Linux, where the program's folder is never
// searched.
void RestrictLibrarySearch();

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
