// Copy-data messages between processes: the launcher's close notification
// reaching a host window of another program byte for byte, the receiver's
// answer, and targets that cannot take a message.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "HostWindow.h"
#include "app/HostMessages.h"
#include "platform/CopyData.h"

namespace {

using testsupport::HostWindow;

constexpr long kHostAnswer = 4242;
constexpr std::int64_t kHostAnswersSlowly = 99;

std::int64_t Handle(HWND window) { return reinterpret_cast<INT_PTR>(window); }

std::string Header(std::int64_t wParam, std::int64_t dwData, std::size_t size) {
    return std::to_string(wParam) + " " + std::to_string(dwData) + " " + std::to_string(size) +
           "\n";
}

TEST(CopyData, CloseRecordReachesAHostWindowOfAnotherProcessByteForByte) {
    HostWindow host(L"KRN copy-data host", false);
    ASSERT_NE(host.window(), nullptr);
    const std::int64_t hostId = Handle(host.window());
    const auto record = BuildCloseRecord();
    ASSERT_TRUE(platform::SendCopyData(hostId, hostId, kCloseNotificationId, record));

    // The record as the host expects it: int32 1, "1" in 260 UTF-16 units
    // padded with zeros, int32 1; little-endian.
    std::string expected(528, '\0');
    expected[0] = 1;
    expected[4] = '1';
    expected[524] = 1;
    EXPECT_EQ(host.Message(1), Header(hostId, 1, 528) + expected);
}

TEST(CopyData, TheReceiversHandlerGivesTheMessagesAnswer) {
    HostWindow host(L"KRN copy-data answer", false);
    ASSERT_NE(host.window(), nullptr);
    // Sent as any other program sends: the answer is what SendMessageW returns.
    const char text[] = "from the game";
    COPYDATASTRUCT copy{7, sizeof text - 1, const_cast<char*>(text)};
    EXPECT_EQ(SendMessageW(host.window(), WM_COPYDATA, 1312, reinterpret_cast<LPARAM>(&copy)),
              kHostAnswer);
    EXPECT_EQ(host.Message(1), Header(1312, 7, 13) + "from the game");
    // No bytes at all: still delivered, with none.
    COPYDATASTRUCT empty{3, 0, nullptr};
    EXPECT_EQ(SendMessageW(host.window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)),
              kHostAnswer);
    EXPECT_EQ(host.Message(2), Header(0, 3, 0));
    EXPECT_TRUE(platform::SendCopyData(Handle(host.window()), -5, 2, {}));
    EXPECT_EQ(host.Message(3), Header(-5, 2, 0));
}

TEST(CopyData, TargetsThatCannotTakeAMessageGiveFalse) {
    HWND gone =
        CreateWindowExW(0, L"STATIC", L"gone", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    const auto record = BuildCloseRecord();
    for (const std::int64_t target :
         {std::int64_t{0}, std::int64_t{-1}, Handle(gone), std::int64_t{0x7ffffff0}}) {
        EXPECT_FALSE(platform::SendCopyData(target, target, kCloseNotificationId, record))
            << target;
    }
}

TEST(CopyData, AReceiverThatDoesNotAnswerInTimeGivesFalse) {
    HostWindow host(L"KRN copy-data slow", false);
    ASSERT_NE(host.window(), nullptr);
    EXPECT_FALSE(platform::SendCopyData(Handle(host.window()), 0, kHostAnswersSlowly, {}));
    // The host took longer than the sender waits, yet got the message and
    // goes on taking others.
    COPYDATASTRUCT next{5, 0, nullptr};
    EXPECT_EQ(SendMessageW(host.window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&next)),
              kHostAnswer);
    EXPECT_EQ(host.Message(1), Header(0, kHostAnswersSlowly, 0));
    EXPECT_EQ(host.Message(2), Header(0, 5, 0));
}

}  // namespace
