// The part of a launcher front that is the same on every system: finding and
// raising windows by title and opening the window system, which the window
// half of the platform seam does. A front adds its main dialog.
#pragma once

#include <optional>
#include <string>

#include "app/LauncherFront.h"

class SeamFront : public LauncherFront {
public:
    bool WindowWithTitleExists(const std::string& utf8Title) override;
    bool RaiseWindowByTitle(const std::string& utf8Title, std::optional<long> ownerPid) override;
    bool InitWindowSystem() override;
};
