// Shared libraries on Linux: dlopen of a UTF-8 file name.
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include "platform/CodePage.h"

namespace platform {

std::unique_ptr<SharedLibrary> SharedLibrary::Load(const std::wstring& path, std::string& error) {
    const std::optional<std::string> bytes = WideToUtf8(path);
    if (!bytes) {
        error = "library name cannot be converted";
        return nullptr;
    }
    // A name without "/" would be searched on the library path; the caller
    // means this very file.
    const std::string name = bytes->find('/') == std::string::npos ? "./" + *bytes : *bytes;
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        error = why != nullptr ? why : "cannot load " + name;
        return nullptr;
    }
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary() { dlclose(handle_); }

void* SharedLibrary::Symbol(const char* name) const { return dlsym(handle_, name); }

void RestrictLibrarySearch() {}

}  // namespace platform
