// The UI thread owns every widget. Other threads reach it only through here.
#pragma once

#include <functional>

namespace platform {

// Runs `fn` on the UI thread and waits until it has run. On the UI thread
// itself, runs it at once.
void RunOnUiThread(const std::function<void()>& fn);

// Marks the calling thread as the UI thread (called once, at start-up).
void SetUiThread();
bool IsUiThread();

}  // namespace platform
