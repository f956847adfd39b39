// What a lock file says about its holder; the same on every platform.
#include <charconv>

#include "platform/InstanceLock.h"

namespace platform {

std::optional<long> ParseInstanceLockOwner(std::string_view text) {
    long pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc{} || pid <= 0 || end == text.data() ||
        (end != text.data() + text.size() && *end != '\n')) {
        return std::nullopt;
    }
    return pid;
}

}  // namespace platform
