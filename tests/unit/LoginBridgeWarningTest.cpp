// AppLogin while the game is not in place, or while an update of it runs:
// one warning box however often the page calls, and the page loads again only
// once the player has closed it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/GameState.h"
#include "app/LoginBridge.h"
#include "net/DownloadEngine.h"

namespace {

// The page view as the bridge sees it; the box's closed step is kept so the
// test plays the player.
class RecordingHost final : public PageHost {
public:
    void Navigate() override { ++navigations; }
    bool ScheduleClose() override { return false; }
    void ShowWarningBox(const std::wstring& caption, const std::wstring& text,
                        std::function<void()> then) override {
        boxes.push_back(caption + L"|" + text);
        closed = std::move(then);
    }
    std::int64_t MainWindowHandle() override { return 0; }

    int navigations = 0;
    std::vector<std::wstring> boxes;
    std::function<void()> closed;
};

TEST(LoginBridgeWarning, OneBoxAndTheReloadAfterItIsClosed) {
    // An update runs over a game that is in place: the same answer.
    const std::filesystem::path installed = "login-bridge-installed-game";
    std::filesystem::create_directories(installed);
    std::ofstream(installed / "qor.exe") << "game 1";
    for (const std::string& gameDir :
         {std::string("./no-such-game-directory"), installed.string()}) {
        SCOPED_TRACE(gameDir);
        g_bGameReady = false;
        DownloadConfig config;
        config.m_strPath = gameDir;
        LoginBridge bridge(config, CmdLineValues{}, DownloadEngine::GetInstance());
        RecordingHost host;
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(bridge.AppLogin(host, L"cGxheWVyMQ=="));
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0], L"来自网页的消息|游戏正在下载");
        EXPECT_EQ(host.navigations, 0) << "no reload while the box is up";
        ASSERT_TRUE(host.closed);

        std::exchange(host.closed, nullptr)();
        EXPECT_EQ(host.navigations, 1);
        EXPECT_FALSE(bridge.AppLogin(host, L"cGxheWVyMQ=="));
        EXPECT_EQ(host.boxes.size(), 2u) << "a call after the box closed shows it again";
        EXPECT_EQ(host.navigations, 1);
    }
    std::filesystem::remove_all(installed);
}

}  // namespace
