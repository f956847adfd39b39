// The launcher's version as its executable carries it, so that the install
// step can tell an older installed copy from a newer one by reading the file.
#pragma once

#include <array>
#include <optional>
#include <string_view>

// Four numbers, most significant first ("1.0.0.1"); compared in that order.
using LauncherVersion = std::array<unsigned, 4>;

// This build's version block: "KRNLaunch:launcher-version:", then the version
// as four numbers with dots. The launcher's executable keeps it
// (app/LauncherMark.cpp).
std::string_view LauncherVersionBlock();
LauncherVersion RunningLauncherVersion();

// The version that the executable image `bytes` carries: nothing when it does
// not carry the launcher's mark (it is not a launcher), 0.0.0.0 for a launcher
// built before version blocks.
std::optional<LauncherVersion> LauncherVersionIn(std::string_view bytes);
