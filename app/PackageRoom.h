// Room on the disk for the package and for what it unpacks to: how much is
// missing, and how the player is told.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Bytes still missing on the file system of ./qor/ for a package of `size`
// bytes stored as `file`, less what `file` holds already (continued, or
// replaced after its room came back); nothing when it fits, or when the size
// or the free room is not known.
std::optional<std::uint64_t> PackageRoomMissing(const std::string& file,
                                                std::optional<std::uint64_t> size);

// The free room of the file system that holds `directory` (or, while it does
// not exist, its nearest existing parent); nothing when it cannot be told.
std::optional<std::uint64_t> FreeRoom(const std::string& directory);

// Bytes missing to unpack the archive, read from the engine's refusal
// ("Not enough free space in <dir>: the archive unpacks to N bytes, M bytes
// are free"); nothing for any other error.
std::optional<std::uint64_t> UnpackRoomMissing(const std::string& engineError);

// The player's box text for `missing` bytes, in whole MB (rounded up).
std::wstring NoRoomText(std::uint64_t missing);
