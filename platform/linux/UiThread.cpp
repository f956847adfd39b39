// Marshalling to the GTK main context, synchronously.
#include "platform/UiThread.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// The default id equals no running thread's id, so IsUiThread is false everywhere until
// SetUiThread runs.
std::atomic<std::thread::id> g_uiThread{};

struct Call {
    const std::function<void()>* fn;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

gboolean RunCall(gpointer data) {
    auto* call = static_cast<Call*>(data);
    (*call->fn)();
    {
        std::lock_guard<std::mutex> lock(call->mutex);
        call->finished = true;
    }
    call->done.notify_one();
    // One run only: a second would touch a Call whose stack frame in RunOnUiThread is gone.
    return G_SOURCE_REMOVE;
}

}  // namespace

void SetUiThread() { g_uiThread = std::this_thread::get_id(); }

bool IsUiThread() { return g_uiThread.load() == std::this_thread::get_id(); }

void RunOnUiThread(const std::function<void()>& fn) {
    if (IsUiThread()) {
        fn();
        return;
    }
    Call call;
    call.fn = &fn;
    g_main_context_invoke(nullptr, RunCall, &call);
    std::unique_lock<std::mutex> lock(call.mutex);
    // Checking finished covers a RunCall that ended before this wait began, whose notification
    // nobody heard, as well as spurious wakeups.
    call.done.wait(lock, [&] { return call.finished; });
}

}  // namespace platform
