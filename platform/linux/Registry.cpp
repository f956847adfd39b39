// Placeholder: filled in with the file-backed store.
#include "platform/Registry.h"

namespace platform {

bool RegistrySetDword(RegistryRoot, const std::wstring&, const std::wstring&, std::uint32_t) {
    return false;
}
std::optional<std::uint32_t> RegistryGetDword(RegistryRoot, const std::wstring&,
                                              const std::wstring&) {
    return std::nullopt;
}
std::optional<std::wstring> RegistryGetString(RegistryRoot, const std::wstring&,
                                              const std::wstring&) {
    return std::nullopt;
}
bool RegistrySetString(RegistryRoot, const std::wstring&, const std::wstring&,
                       const std::wstring&) {
    return false;
}
bool RegistryDeleteKey(RegistryRoot, const std::wstring&) { return false; }

}  // namespace platform
