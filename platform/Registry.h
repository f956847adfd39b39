// A small per-user settings store in the shape of the platform registry: keys
// (paths with "\" separators) under a root, holding named values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class RegistryRoot { kLocalMachine, kCurrentUser };

// Opens (creating when missing) `key` and sets the 32-bit value `name`.
bool RegistrySetDword(RegistryRoot root, const std::wstring& key, const std::wstring& name,
                      std::uint32_t value);
std::optional<std::uint32_t> RegistryGetDword(RegistryRoot root, const std::wstring& key,
                                              const std::wstring& name);
// Reads a text value; nullopt when the key or value is missing.
std::optional<std::wstring> RegistryGetString(RegistryRoot root, const std::wstring& key,
                                              const std::wstring& name);
bool RegistrySetString(RegistryRoot root, const std::wstring& key, const std::wstring& name,
                       const std::wstring& value);
// Deletes `key` and its values; false when it did not exist or could not be removed.
bool RegistryDeleteKey(RegistryRoot root, const std::wstring& key);

}  // namespace platform
