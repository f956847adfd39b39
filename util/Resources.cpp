/*
 * Finds embedded files and strings by id, in the compiled-in tables first and then, if the module
 * has one, in the program's resource section.
 */
#include "util/Resources.h"

#include <cstdlib>

#include "platform/CodePage.h"
#include "platform/ProgramResources.h"
#include "util/Settings.h"

std::optional<std::span<const unsigned char>> ResourceModule::FindFile(
    unsigned id, std::string_view type) const {
    for (const ResourceEntry& e : files) {
        // The first match wins, so a table entry hides one of the same id and type in the program
        // section.
        if (e.id == id && type == e.type) return std::span<const unsigned char>(e.data, e.size);
    }
    if (programSection) return platform::ProgramResource(id, type);
    return std::nullopt;
}

std::optional<std::wstring> ResourceModule::FindString(unsigned id) const {
    for (const StringEntry& e : strings) {
        if (e.id == id) return e.text();
    }
    if (programSection) return platform::ProgramString(id);
    return std::nullopt;
}

std::wstring SettingOr(const char* setting, std::wstring built) {
    const std::optional<std::string> value = settings::Override(setting);
    if (!value) return built;
    // A setting that cannot be converted gives an empty text, not `built`.
    return platform::Utf8ToWide(*value).value_or(std::wstring());
}
