// The one poll-until loop of every test program, on every system.
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Polls `done` every `every` until it holds (true) or `limit` has passed
// (false). No test asserts how long it took.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(8),
               std::chrono::milliseconds every = std::chrono::milliseconds(50));

}  // namespace testsupport
