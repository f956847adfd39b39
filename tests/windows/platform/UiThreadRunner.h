// A UI thread for one test: marks itself as the UI thread, then runs a
// message loop until the object ends. Asked to, it starts its loop only
// once a call sent by another thread waits in its queue.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "platform/UiThread.h"

namespace testsupport {

class UiThreadRunner {
public:
    enum class Loop { kAtOnce, kOnceACallWaits };

    explicit UiThreadRunner(Loop loop) {
        thread_ = std::thread([this, loop] {
            platform::SetUiThread();
            id_ = GetCurrentThreadId();
            marked_.set_value();
            // Sleep handles no sent message: the call keeps waiting. (A limit
            // of some seconds for the worker to send; nothing is timed.)
            for (int i = 0; loop == Loop::kOnceACallWaits && i < 500 && !CallWaits(); ++i) {
                Sleep(10);
            }
            loopRuns_ = true;
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        });
        marked_.get_future().wait();
    }
    ~UiThreadRunner() {
        while (!PostThreadMessageW(id_, WM_QUIT, 0, 0)) Sleep(10);
        thread_.join();
    }
    UiThreadRunner(const UiThreadRunner&) = delete;
    UiThreadRunner& operator=(const UiThreadRunner&) = delete;

    DWORD id() const { return id_; }
    bool loopRuns() const { return loopRuns_; }

private:
    static bool CallWaits() {
        return (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0;
    }

    // A member, not a local: the thread may still be inside set_value when
    // the constructor's wait returns.
    std::promise<void> marked_;
    std::thread thread_;
    std::atomic<DWORD> id_{0};
    std::atomic<bool> loopRuns_{false};
};

}  // namespace testsupport
