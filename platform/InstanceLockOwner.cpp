// What a lock file says about its holder; the same on every platform.
#include <charconv>

#include "platform/InstanceLock.h"

namespace platform {
namespace {

// A positive number at the start of `text`, ending at its end or at a line
// feed (which is consumed).
template <typename Number>
std::optional<Number> TakeLine(std::string_view& text) {
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || value <= 0 || end == text.data() ||
        (end != text.data() + text.size() && *end != '\n')) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (!text.empty()) text.remove_prefix(1);
    return value;
}

}  // namespace

std::optional<InstanceLockHolder> ParseInstanceLockOwner(std::string_view text) {
    const std::optional<long> pid = TakeLine<long>(text);
    if (!pid) return std::nullopt;
    InstanceLockHolder holder{*pid, 0};
    if (text.empty()) return holder;
    // A window line that does not read is no window.
    const std::optional<std::int64_t> window = TakeLine<std::int64_t>(text);
    if (window && text.empty()) holder.window = *window;
    return holder;
}

std::string InstanceLockText(const InstanceLockHolder& holder) {
    std::string text = std::to_string(holder.pid) + "\n";
    if (holder.window != 0) text += std::to_string(holder.window) + "\n";
    return text;
}

}  // namespace platform
