// An ELF executable carries no resource section: the build's tables hold
// everything (util/Resources.h).
#include "platform/ProgramResources.h"

namespace platform {

std::optional<std::span<const unsigned char>> ProgramResource(unsigned, std::string_view) {
    return std::nullopt;
}

std::optional<std::wstring> ProgramString(unsigned) { return std::nullopt; }

}  // namespace platform
