// Finding another program's top-level window by its title and bringing it to
// the front. Works without the toolkit, so it can run before it starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Whether a top-level window titled exactly `utf8Title` exists. False when no
// display can be opened.
bool WindowWithTitleExists(const std::string& utf8Title);

// Looks for a top-level window whose title is exactly `utf8Title` and, when
// `ownerPid` is given, whose _NET_WM_PID is that id; when one is found, shows
// it normally, raises it and gives it the focus. False when no display can be
// opened or no such window exists. _NET_WM_PID is the window's own claim,
// which any client can make: the single-instance test raises the lock
// holder's window with RaiseOwnedWindow instead.
bool RaiseWindowByTitle(const std::string& utf8Title, std::optional<long> ownerPid = std::nullopt);

// Shows normally, raises and gives the focus to exactly the top-level window
// `window`, when it exists, is titled exactly `utf8Title` and belongs to
// process `ownerPid` by the window system's own record (on X, the X server's
// record of the client that created it, through the X-Resource extension; a
// property such as _NET_WM_PID, which any client can set, does not count).
// False when no display can be opened, the window is gone or another's, or
// its owner cannot be told.
bool RaiseOwnedWindow(std::int64_t window, const std::string& utf8Title, long ownerPid);

}  // namespace platform
