// The player's words for a full disk, and the missing room read from the
// archive engine's refusal.
#include <gtest/gtest.h>

#include "app/PackageRoom.h"

namespace {

TEST(PackageRoom, MissingRoomFromTheEnginesRefusal) {
    const struct {
        const char* error;
        std::optional<std::uint64_t> missing;
    } kCases[] = {
        {"Not enough free space in ./game: the archive unpacks to 2097152 bytes, 1048576 bytes "
         "are free",
         1048576},
        // A folder name that holds the engine's own words.
        {"Not enough free space in ./a: the archive unpacks to 9: the archive unpacks to 300 "
         "bytes, 100 bytes are free",
         200},
        {"Not enough free space in ./game: the archive unpacks to x bytes, 1 bytes are free",
         std::nullopt},
        {"Cannot open archive ./qor/qor.7z: Unrecognized archive format", std::nullopt},
        {"Write failed", std::nullopt},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(UnpackRoomMissing(c.error), c.missing) << c.error;
    }
}

TEST(PackageRoom, TheBoxNamesWholeMegabytesRoundedUp) {
    const struct {
        std::uint64_t missing;
        const wchar_t* text;
    } kCases[] = {
        {1, L"磁盘空间不足，还需 1 MB，请清理后重新打开"},
        {1024 * 1024, L"磁盘空间不足，还需 1 MB，请清理后重新打开"},
        {1024 * 1024 + 1, L"磁盘空间不足，还需 2 MB，请清理后重新打开"},
        {5ull << 40, L"磁盘空间不足，还需 5242880 MB，请清理后重新打开"},
    };
    for (const auto& c : kCases) EXPECT_EQ(NoRoomText(c.missing), c.text) << c.missing;
}

}  // namespace
