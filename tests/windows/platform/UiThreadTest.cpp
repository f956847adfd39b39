// Calls marshalled to the UI thread: made by a worker before the UI thread's
// message loop runs and while it runs, and made on the UI thread itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>
#include <vector>

#include "UiThreadRunner.h"
#include "platform/UiThread.h"

namespace {

using testsupport::UiThreadRunner;

TEST(RunOnUiThread, AWorkersCallMadeBeforeTheLoopRunsWaitsForTheLoop) {
    UiThreadRunner ui(UiThreadRunner::Loop::kOnceACallWaits);
    DWORD ranOn = 0;
    bool loopRan = false;
    std::thread worker([&] {
        platform::RunOnUiThread([&] {
            ranOn = GetCurrentThreadId();
            loopRan = ui.loopRuns();
        });
    });
    worker.join();
    EXPECT_EQ(ranOn, ui.id());
    EXPECT_TRUE(loopRan) << "the call ran before the UI thread's loop";
}

TEST(RunOnUiThread, WorkersCallsRunOneAtATimeOnTheUiThread) {
    UiThreadRunner ui(UiThreadRunner::Loop::kAtOnce);
    int calls = 0;  // touched on the UI thread only
    int elsewhere = 0;
    int nestedAtOnce = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                platform::RunOnUiThread([&] {
                    ++calls;
                    if (GetCurrentThreadId() != ui.id() || !platform::IsUiThread()) ++elsewhere;
                    // A call made on the UI thread runs at once.
                    bool ran = false;
                    platform::RunOnUiThread([&] { ran = true; });
                    if (ran) ++nestedAtOnce;
                });
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(calls, 60);
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(nestedAtOnce, 60);
    EXPECT_FALSE(platform::IsUiThread());
}

TEST(RunOnUiThread, OnTheUiThreadWithoutAnyLoopTheCallRunsAtOnce) {
    bool ran = false;
    std::thread ui([&] {
        platform::SetUiThread();
        platform::RunOnUiThread([&] { ran = true; });
    });
    ui.join();
    EXPECT_TRUE(ran);
}

}  // namespace
