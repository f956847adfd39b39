// Resources that the system's executable format carries inside the running
// program: on Windows its resource section, filled by the resource compiler.
// A Linux executable has no such section; its build compiles the resources in
// as tables instead (util/Resources.h), and these lookups find nothing there.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The bytes of resource `id` of the named type ("PNG", "DLL", "EXE"; "ICON"
// gives the image of the icon group `id`, the largest first). They live as
// long as the program.
std::optional<std::span<const unsigned char>> ProgramResource(unsigned id, std::string_view type);
// Text `id` of the program's string table; nothing when the table lacks it.
std::optional<std::wstring> ProgramString(unsigned id);

}  // namespace platform
