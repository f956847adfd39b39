// The main dialog's rules for its window while the page loads: kept above
// other programs' windows until the first load, then brought forward with the
// keyboard in the page after every load, also when the page view finished a
// load before the dialog's initialisation had run.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/LauncherDialog.h"
#include "app/MainWindow.h"
#include "net/DownloadEngine.h"

namespace {

namespace fs = std::filesystem;

// What the rules asked of the window, in order.
class RecordingWindow final : public MainWindow {
public:
    void Replace(const std::wstring&) override {}
    void Show(const std::wstring&, const std::wstring&) override {}
    void SetProgressRange(std::int32_t, std::int32_t) override {}
    void SetProgressPos(std::int32_t) override {}
    void SetTopmost(bool topmost) override { calls.push_back(topmost ? "topmost" : "not topmost"); }
    void BringForward() override { calls.push_back("forward"); }
    bool Destroy() override { return true; }
    std::int64_t NativeHandle() const override { return 0; }
    bool SendCopyData(std::int64_t, std::int64_t, std::int64_t,
                      std::span<const unsigned char>) override {
        return false;
    }

    std::vector<std::string> calls;
};

struct Case {
    const char* what;
    int loadsBeforeInit;
    int loadsAfterInit;
    std::vector<std::string> expected;
};

TEST(LauncherDialogPageLoads, TopmostUntilTheFirstLoadThenForwardAfterEachLoad) {
    // The game in place, so the dialog starts no package work.
    const fs::path game = fs::temp_directory_path() / "krn-dialog-page-loads";
    fs::create_directories(game);
    std::ofstream(game / "qor.exe") << "game";
    DownloadConfig config;
    config.m_strPath = game.string();

    const Case cases[] = {
        {"no page yet", 0, 0, {"topmost"}},
        {"one load", 0, 1, {"topmost", "not topmost", "forward"}},
        {"a load and a frame's",
         0,
         2,
         {"topmost", "not topmost", "forward", "not topmost", "forward"}},
        // The Windows browser control may complete the page inside Navigate2,
        // before the dialog's initialisation.
        {"a load before the dialog was made", 1, 0, {"not topmost", "forward"}},
        {"one before and one after", 1, 1, {"not topmost", "forward", "not topmost", "forward"}},
    };
    for (const Case& c : cases) {
        LauncherDialog dialog(config, CmdLineValues{}, DownloadEngine::GetInstance());
        auto window = std::make_shared<RecordingWindow>();
        for (int i = 0; i < c.loadsBeforeInit; ++i) dialog.OnPageLoaded();
        dialog.OnInitDialog(window);
        for (int i = 0; i < c.loadsAfterInit; ++i) dialog.OnPageLoaded();
        EXPECT_EQ(window->calls, c.expected) << c.what;
    }
    fs::remove_all(game);
}

}  // namespace
