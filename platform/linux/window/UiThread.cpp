// Marshalling to the GTK main context, synchronously.
#include "platform/UiThread.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {
namespace {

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
    // Notified under the lock: the waiter owns `call` on its stack and may
    // return (destroying it) as soon as it sees `finished` outside the lock.
    std::lock_guard<std::mutex> lock(call->mutex);
    call->finished = true;
    call->done.notify_one();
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
    // Always queued on the default context, which only the UI thread
    // iterates. (g_main_context_invoke would run the call right here, on the
    // wrong thread, while no thread owns the context yet: before the main
    // loop starts.) A call made before the loop runs waits for it; one made
    // after the loop has ended waits until the process ends.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, RunCall, &call, nullptr);
    g_source_attach(source, nullptr);
    g_source_unref(source);
    std::unique_lock<std::mutex> lock(call.mutex);
    call.done.wait(lock, [&] { return call.finished; });
}

}  // namespace platform
