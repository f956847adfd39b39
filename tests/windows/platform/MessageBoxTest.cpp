// Warning boxes: a worker waits until the box is closed; the UI thread does
// not wait, stays responsive, and shows one box per caption and text.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "UiThreadRunner.h"
#include "platform/MessageBox.h"
#include "platform/UiThread.h"
#include "tests/support/WaitUntil.h"

namespace {

using testsupport::UiThreadRunner;

// The system's dialog class, which message boxes are made of.
constexpr wchar_t kDialogClass[] = L"#32770";
// The control of a message box that holds its text.
constexpr int kTextControl = 0xFFFF;

struct Search {
    std::wstring caption;
    std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    wchar_t className[64] = {};
    wchar_t title[256] = {};
    GetClassNameW(window, className, 64);
    GetWindowTextW(window, title, 256);
    if (std::wstring(className) == kDialogClass && title == search->caption &&
        IsWindowVisible(window)) {
        search->found.push_back(window);
    }
    return TRUE;
}

std::vector<HWND> Boxes(const std::wstring& caption) {
    Search search{caption, {}};
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Waits (some seconds at most; nothing is timed) until `count` boxes show.
bool WaitForBoxes(const std::wstring& caption, std::size_t count) {
    return testsupport::WaitUntil([&] { return Boxes(caption).size() == count; },
                                  std::chrono::seconds(5), std::chrono::milliseconds(10));
}

std::wstring TextOf(HWND box) {
    wchar_t text[256] = {};
    GetDlgItemTextW(box, kTextControl, text, 256);
    return text;
}

void PressOk(HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }

TEST(ShowWarningBox, AWorkerWaitsUntilTheBoxIsClosed) {
    const std::wstring caption = L"\u6765\u81ea\u7f51\u9875\u7684\u6d88\u606f worker";
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        platform::ShowWarningBox(caption, L"Still downloading");
        returned = true;
    });
    ASSERT_TRUE(WaitForBoxes(caption, 1));
    const HWND box = Boxes(caption).front();
    EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr) << "the box must have no owner";
    EXPECT_EQ(TextOf(box), L"Still downloading");
    EXPECT_FALSE(returned) << "the worker went on with the box still up";
    PressOk(box);
    worker.join();
    EXPECT_TRUE(returned);
}

TEST(ShowWarningBox, TheUiThreadDoesNotWaitAndShowsOneBoxPerText) {
    const std::wstring caption = L"KRN box from the UI thread";
    UiThreadRunner ui(UiThreadRunner::Loop::kAtOnce);
    bool returned = false;
    platform::RunOnUiThread([&] {
        platform::ShowWarningBox(caption, L"once");
        platform::ShowWarningBox(caption, L"once");
        returned = true;
    });
    EXPECT_TRUE(returned);
    ASSERT_TRUE(WaitForBoxes(caption, 1));
    // A second box would follow the first at once; give it a moment to show.
    Sleep(500);
    ASSERT_EQ(Boxes(caption).size(), 1u);

    // While the box is up, the UI thread still takes calls.
    bool answered = false;
    platform::RunOnUiThread([&] { answered = true; });
    EXPECT_TRUE(answered);

    // Another text is a box of its own; a closed box may show again.
    platform::RunOnUiThread([&] { platform::ShowWarningBox(caption, L"twice"); });
    ASSERT_TRUE(WaitForBoxes(caption, 2));
    for (HWND box : Boxes(caption)) {
        if (TextOf(box) == L"once") PressOk(box);
    }
    ASSERT_TRUE(WaitForBoxes(caption, 1));
    platform::RunOnUiThread([&] { platform::ShowWarningBox(caption, L"once"); });
    ASSERT_TRUE(WaitForBoxes(caption, 2));
    for (HWND box : Boxes(caption)) PressOk(box);
    EXPECT_TRUE(WaitForBoxes(caption, 0));
}

// What runs once a box is closed runs on the UI thread, after the player's
// answer and not before, once for each caller that asked for the box.
TEST(ShowWarningBox, TheClosedStepRunsOnTheUiThreadAfterTheBoxGoes) {
    const std::wstring caption = L"KRN box with a closed step";
    UiThreadRunner ui(UiThreadRunner::Loop::kAtOnce);
    std::atomic<int> closed{0};
    std::atomic<bool> onUiThread{true};
    platform::RunOnUiThread([&] {
        for (int i = 0; i < 2; ++i) {
            platform::ShowWarningBox(caption, L"then", [&] {
                onUiThread = onUiThread && platform::IsUiThread();
                ++closed;
            });
        }
    });
    ASSERT_TRUE(WaitForBoxes(caption, 1));
    Sleep(300);
    EXPECT_EQ(closed, 0) << "nothing runs while the box is up";
    PressOk(Boxes(caption).front());
    ASSERT_TRUE(WaitForBoxes(caption, 0));
    for (int i = 0; i < 500 && closed < 2; ++i) Sleep(10);
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(onUiThread);
}

}  // namespace
