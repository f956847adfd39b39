// The registry seam on Windows: the system registry itself, in the program's
// native view (a 64-bit program sees the 64-bit keys).
#include "platform/Registry.h"

#include <windows.h>

namespace platform {
namespace {

// Everything except kLocalMachine selects the current user's hive. Both results are predefined
// handles, so they are passed straight to the API and never wrapped in Key or closed.
HKEY Root(RegistryRoot root) {
    return root == RegistryRoot::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Owns one opened key and closes it on scope exit. Copying is deleted because two owners would
// close the same handle twice.
class Key {
public:
    Key() = default;
    ~Key() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Lets the API write the handle in place. A handle already held would be overwritten without
    // being closed, so use it once per object.
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// An empty key name would stand for the root itself.
bool Creatable(const std::wstring& key) { return !key.empty(); }

// Both setters end here. The size is in bytes, and a missing key is created on the way, so writing
// needs no earlier step.
bool SetValue(RegistryRoot root, const std::wstring& key, const std::wstring& name, DWORD type,
              const void* data, DWORD size) {
    if (!Creatable(key)) return false;
    Key k;
    if (RegCreateKeyExW(Root(root), key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, k.out(),
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    return RegSetValueExW(k.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size) ==
           ERROR_SUCCESS;
}

}  // namespace

bool RegistrySetDword(RegistryRoot root, const std::wstring& key, const std::wstring& name,
                      std::uint32_t value) {
    const DWORD data = value;
    return SetValue(root, key, name, REG_DWORD, &data, sizeof data);
}

std::optional<std::uint32_t> RegistryGetDword(RegistryRoot root, const std::wstring& key,
                                              const std::wstring& name) {
    DWORD data = 0;
    DWORD size = sizeof data;
    // The type filter makes a value of another type fail just as a missing one does; both give
    // nullopt.
    if (RegGetValueW(Root(root), key.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &data,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return data;
}

std::optional<std::wstring> RegistryGetString(RegistryRoot root, const std::wstring& key,
                                              const std::wstring& name) {
    // The value may grow between the size query and the read; ask again then.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        if (RegGetValueW(Root(root), key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                         &size) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        // Sizes are in bytes, lengths in characters. If the query reports 8 for "abc", the buffer
        // gets 8 / 2 + 1 = 5 characters; the read then reports 8, and 8 / 2 - 1 leaves 3.
        std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        const LSTATUS status = RegGetValueW(Root(root), key.c_str(), name.c_str(), RRF_RT_REG_SZ,
                                            nullptr, text.data(), &size);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) return std::nullopt;
        // The size counts the terminator that RegGetValueW guarantees.
        text.resize(size >= sizeof(wchar_t) ? size / sizeof(wchar_t) - 1 : 0);
        return text;
    }
    // Reached only when the value outgrew its buffer on all four attempts.
    return std::nullopt;
}

bool RegistrySetString(RegistryRoot root, const std::wstring& key, const std::wstring& name,
                       const std::wstring& value) {
    // REG_SZ data includes its terminator: "abc" is stored as (3 + 1) * 2 = 8 bytes, an empty text
    // as 2.
    const DWORD size = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return SetValue(root, key, name, REG_SZ, value.c_str(), size);
}

bool RegistryDeleteKey(RegistryRoot root, const std::wstring& key) {
    if (!Creatable(key)) return false;
    // Subkeys and values go with the key. A key that does not exist also gives false.
    return RegDeleteTreeW(Root(root), key.c_str()) == ERROR_SUCCESS;
}

}  // namespace platform
