// The window system's start-up on the UI thread: OLE in a single-threaded
// apartment, and the thread marked as the UI thread.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <thread>

#include "platform/UiThread.h"
#include "platform/WindowSystem.h"

namespace {

TEST(InitWindowSystem, StartsOleInASingleThreadedApartmentOnTheUiThread) {
    bool started = false;
    bool uiThread = false;
    HRESULT multiThreaded = S_OK;
    std::thread ui([&] {
        started = platform::InitWindowSystem();
        uiThread = platform::IsUiThread();
        // A thread in a single-threaded apartment cannot change its model.
        multiThreaded = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(multiThreaded)) CoUninitialize();
        OleUninitialize();
    });
    ui.join();
    EXPECT_TRUE(started);
    EXPECT_TRUE(uiThread);
    EXPECT_EQ(multiThreaded, RPC_E_CHANGED_MODE);
}

TEST(InitWindowSystem, FailsOnAThreadAlreadyInTheMultithreadedApartment) {
    bool started = true;
    std::thread worker([&] {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        started = platform::InitWindowSystem();
        CoUninitialize();
    });
    worker.join();
    EXPECT_FALSE(started);
}

}  // namespace
