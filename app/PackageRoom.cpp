// The room checks of the package work, before the download and before the
// unpack, and the player's words when the disk is too full.
#include "app/PackageRoom.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/CodePage.h"
#include "util/InstallLayout.h"

namespace fs = std::filesystem;

namespace {

constexpr char kEngineNoRoom[] = "Not enough free space in ";
constexpr char kEngineNoRoomSizes[] = ": the archive unpacks to %llu bytes, %llu bytes are free";
constexpr std::uint64_t kMegabyte = 1024 * 1024;

}  // namespace

std::optional<std::uint64_t> FreeRoom(const std::string& directory) {
    fs::path at = directory.empty() ? fs::path(".") : platform::FileSystemPath(directory);
    std::error_code error;
    while (!fs::exists(at, error) && at.has_relative_path() && at != at.parent_path()) {
        at = at.parent_path();
        if (at.empty()) at = ".";
    }
    const fs::space_info space = fs::space(at, error);
    if (error) return std::nullopt;
    return space.available;
}

std::optional<std::uint64_t> PackageRoomMissing(const std::string& file,
                                                std::optional<std::uint64_t> size) {
    if (!size) return std::nullopt;
    // A partial file is either continued (the rest is needed) or replaced
    // (its room comes back first): either way only the difference is new.
    std::error_code error;
    const std::uint64_t present = fs::file_size(platform::FileSystemPath(file), error);
    const std::uint64_t needed = error ? *size : (*size > present ? *size - present : 0);
    const std::optional<std::uint64_t> free = FreeRoom(kPayloadFolder);
    if (!free || *free >= needed) return std::nullopt;
    return needed - *free;
}

std::optional<std::uint64_t> UnpackRoomMissing(const std::string& engineError) {
    if (engineError.rfind(kEngineNoRoom, 0) != 0) return std::nullopt;
    const std::size_t sizes = engineError.rfind(": the archive unpacks to ");
    if (sizes == std::string::npos) return std::nullopt;
    unsigned long long declared = 0;
    unsigned long long free = 0;
    if (std::sscanf(engineError.c_str() + sizes, kEngineNoRoomSizes, &declared, &free) != 2) {
        return std::nullopt;
    }
    // Files the archive replaces give their room back, so this may ask for
    // more than an update needs; a first install needs exactly this.
    return declared > free ? declared - free : 1;
}

std::wstring NoRoomText(std::uint64_t missing) {
    const std::uint64_t megabytes = (missing + kMegabyte - 1) / kMegabyte;
    return L"磁盘空间不足，还需 " + std::to_wstring(megabytes) + L" MB，请清理后重新打开";
}
