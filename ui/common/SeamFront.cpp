/*
 * Passes window lookup, raising by title and opening the window system straight to the platform
 * functions, returning their answers unchanged and keeping no state.
 */
#include "ui/common/SeamFront.h"

#include "platform/WindowFinder.h"
#include "platform/WindowSystem.h"

bool SeamFront::WindowWithTitleExists(const std::string& utf8Title) {
    return platform::WindowWithTitleExists(utf8Title);
}

bool SeamFront::RaiseWindowByTitle(const std::string& utf8Title, std::optional<long> ownerPid) {
    return platform::RaiseWindowByTitle(utf8Title, ownerPid);
}

bool SeamFront::InitWindowSystem() { return platform::InitWindowSystem(); }
