// Shared libraries on Windows: LoadLibraryExW of the very file named.
#include "platform/SharedLibrary.h"

#include <windows.h>

#include <algorithm>

#include "platform/CodePage.h"

namespace platform {
namespace {

std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text != nullptr ? text : L"", n);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
        message.pop_back();
    const std::string code_text = "error " + std::to_string(code);
    const std::optional<std::string> utf8 = WideToUtf8(message);
    return utf8 && !utf8->empty() ? *utf8 + " (" + code_text + ")" : code_text;
}

}  // namespace

void RestrictLibrarySearch() {
    // Present since Windows 8, and on Windows 7 with its loader update
    // (KB2533623); without it the current directory at least leaves the
    // search.
    using SetDirectories = BOOL(WINAPI*)(DWORD);
    const auto set = reinterpret_cast<SetDirectories>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (set == nullptr || !set(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryW(L"");
}

std::unique_ptr<SharedLibrary> SharedLibrary::Load(const std::wstring& path, std::string& error) {
    if (path.empty()) {
        error = "no library name";
        return nullptr;
    }
    // A bare name would be searched along the DLL path; the caller means the
    // file in the current directory.
    std::wstring name = path.find_first_of(L"\\/") == std::wstring::npos ? L".\\" + path : path;
    // The loader wants '\' between the steps of a path ("./qor/7za.dll").
    std::replace(name.begin(), name.end(), L'/', L'\\');
    // Once the search is limited to the system folder (RestrictLibrarySearch)
    // the loader takes no relative path: the file is named in full. Its own
    // imports are searched beside it and in the system folder.
    const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD n = size == 0 ? 0 : GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
    if (n == 0 || n >= size) {
        error = SystemMessage(GetLastError());
        return nullptr;
    }
    full.resize(n);
    HMODULE handle = LoadLibraryExW(
        full.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // A Windows 7 without the loader update knows no search flags.
    if (handle == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
        handle = LoadLibraryExW(full.c_str(), nullptr, 0);
    }
    if (handle == nullptr) {
        error = SystemMessage(GetLastError());
        return nullptr;
    }
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void* SharedLibrary::Symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace platform
