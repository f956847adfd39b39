#include "app/LauncherVersion.h"

#include "BuildSettings.h"
#include "util/LauncherMark.h"

namespace {

constexpr std::string_view kBlock = build_settings::kLauncherVersionBlock;
constexpr std::string_view kTag = kBlock.substr(0, kBlock.rfind(':') + 1);

// Up to four numbers of up to five digits with dots, ended by a NUL byte (or
// the end of the text); missing numbers count 0.
std::optional<LauncherVersion> ParseVersion(std::string_view text) {
    LauncherVersion version{};
    std::size_t part = 0;
    std::size_t digits = 0;
    for (const char c : text) {
        if (c == '\0') break;
        if (c == '.' && digits > 0 && part + 1 < version.size()) {
            ++part;
            digits = 0;
        } else if (c >= '0' && c <= '9' && digits < 5) {
            version[part] = version[part] * 10 + static_cast<unsigned>(c - '0');
            ++digits;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    return version;
}

}  // namespace

std::string_view LauncherVersionBlock() { return kBlock; }

LauncherVersion RunningLauncherVersion() {
    return ParseVersion(kBlock.substr(kTag.size())).value_or(LauncherVersion{});
}

std::optional<LauncherVersion> LauncherVersionIn(std::string_view bytes) {
    if (bytes.find(kLauncherMark) == std::string_view::npos) return std::nullopt;
    // The tag also stands alone where code looks for it: the first one that a
    // version follows counts.
    for (std::size_t at = bytes.find(kTag); at != std::string_view::npos;
         at = bytes.find(kTag, at + 1)) {
        const std::string_view rest = bytes.substr(at + kTag.size(), 32);
        if (std::optional<LauncherVersion> version =
                ParseVersion(rest.substr(0, rest.find('\0')))) {
            return version;
        }
    }
    return LauncherVersion{};
}
