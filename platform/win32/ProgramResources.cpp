// The running program's resource section: FindResourceW, LoadResource,
// LockResource and SizeofResource for files, LoadStringW for texts.
#include "platform/ProgramResources.h"

#include <windows.h>

namespace platform {
namespace {

std::optional<std::span<const unsigned char>> Bytes(unsigned id, const wchar_t* type) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return std::nullopt;
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(module, found);
    if (data == nullptr || size == 0) return std::nullopt;
    return std::span<const unsigned char>(static_cast<const unsigned char*>(data), size);
}

// The icon group's directory (GRPICONDIR): three 16-bit fields, then 14 bytes
// per image whose last 16 bits are the id of its RT_ICON resource. The group
// lists its largest image first.
std::optional<std::span<const unsigned char>> IconImage(unsigned id) {
    const auto group = Bytes(id, MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    constexpr std::size_t kHeader = 6, kEntry = 14;
    if (!group || group->size() < kHeader + kEntry) return std::nullopt;
    const auto word = [&](std::size_t at) {
        return static_cast<unsigned>((*group)[at] | ((*group)[at + 1] << 8));
    };
    if (word(4) == 0) return std::nullopt;
    return Bytes(word(kHeader + kEntry - 2), MAKEINTRESOURCEW(3));  // RT_ICON
}

}  // namespace

std::optional<std::span<const unsigned char>> ProgramResource(unsigned id, std::string_view type) {
    if (type == "ICON") return IconImage(id);
    std::wstring wide(type.begin(), type.end());  // type names are ASCII
    return Bytes(id, wide.c_str());
}

std::optional<std::wstring> ProgramString(unsigned id) {
    // With no room given, LoadStringW hands out the text in place.
    const wchar_t* text = nullptr;
    const int n = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
    if (n <= 0 || text == nullptr) return std::nullopt;
    return std::wstring(text, static_cast<std::size_t>(n));
}

}  // namespace platform
