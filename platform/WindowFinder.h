// Finding another program's top-level window by its title and bringing it to
// the front. Works without the toolkit, so it can run before it starts.
#pragma once

#include <string>

namespace platform {

// Looks for a top-level window whose title is exactly `utf8Title`; when one is
// found, shows it normally, raises it and gives it the focus. False when no
// display can be opened or no such window exists.
bool RaiseWindowByTitle(const std::string& utf8Title);

}  // namespace platform
