#include "util/Resources.h"

std::optional<std::span<const unsigned char>> ResourceModule::FindFile(unsigned id,
                                                                        std::string_view type) const {
    for (const ResourceEntry& e : files) {
        if (e.id == id && type == e.type) return std::span<const unsigned char>(e.data, e.size);
    }
    return std::nullopt;
}

std::optional<std::wstring> ResourceModule::FindString(unsigned id) const {
    for (const StringEntry& e : strings) {
        if (e.id == id) return e.text();
    }
    return std::nullopt;
}
