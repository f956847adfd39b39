// Resources carried inside the program: files looked up by numeric id and type
// name ("PNG", "ICON", "DLL", "EXE"), and the string table.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct ResourceEntry {
    unsigned id;
    const char* type;
    const unsigned char* data;
    std::size_t size;
};

struct StringEntry {
    unsigned id;
    // Texts may depend on run-time settings, so each is produced on demand.
    std::wstring (*text)();
};

// The resources of one program. Each executable defines its own with
// AppResourceModule(); tests can build others.
struct ResourceModule {
    // What the build compiled in as tables; looked at first.
    std::span<const ResourceEntry> files;
    std::span<const StringEntry> strings;
    // Then the program's own resource section, where the system's executable
    // format has one (platform/ProgramResources.h: Windows).
    bool programSection = false;

    std::optional<std::span<const unsigned char>> FindFile(unsigned id,
                                                           std::string_view type) const;
    std::optional<std::wstring> FindString(unsigned id) const;
};

// Defined once per executable (the launcher's in res/, the uninstaller's in uninstaller/).
const ResourceModule& AppResourceModule();

// A string-table text that a deployment setting replaces: the environment
// variable `setting` when it is set and not empty, else `built`.
std::wstring SettingOr(const char* setting, std::wstring built);
