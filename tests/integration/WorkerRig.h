// What the package worker's tests share: a package server on 127.0.0.1 and
// a recorder of the status texts, warning boxes and bar the player sees.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app/GameState.h"
#include "app/MainWindow.h"
#include "app/PackageWorker.h"
#include "tests/support/TestServer.h"
#include "tests/support/TestSupport.h"

namespace workerrig {

namespace fs = std::filesystem;

// Serves the files of `root` under /package/ on 127.0.0.1; with
// `requestLog`, one line per request there ("GET /package/<name>
// [range=bytes=N-]").
class FileServer {
public:
    explicit FileServer(const fs::path& root, const fs::path& requestLog = {})
        : requestLog_(requestLog), server_([&] {
              testsupport::TestServer::Options options;
              options.packageDir = root;
              options.requestLog = requestLog;
              options.httpsPort = -1;
              return options;
          }()) {}
    std::string Url(const std::string& name) const { return server_.HttpUrl("/package/" + name); }
    std::vector<std::string> Requests() const { return testsupport::ReadLines(requestLog_); }

private:
    fs::path requestLog_;
    testsupport::TestServer server_;
};

// The window as the worker and the progress feed see it: the status texts,
// the boxes and the bar.
struct Recorder : MainWindow {
    void Replace(const std::wstring& text) override { texts.push_back(text); }
    void Show(const std::wstring& caption, const std::wstring& text) override {
        boxes.push_back(caption + L"|" + text);
        textsBeforeBox.push_back(texts);
        readyDuringBox.push_back(g_bGameReady.load());
    }
    void SetProgressRange(std::int32_t minimum, std::int32_t maximum) override {
        barMaximum = maximum;
        barMinimum = minimum;
    }
    void SetProgressPos(std::int32_t position) override { bar = position; }
    bool BarFull() const { return barMaximum > barMinimum && bar == barMaximum; }
    void SetTopmost(bool) override {}
    void BringForward() override {}
    bool Destroy() override { return false; }
    std::int64_t NativeHandle() const override { return 0; }
    bool SendCopyData(std::int64_t, std::int64_t, std::int64_t,
                      std::span<const unsigned char>) override {
        return false;
    }

    std::vector<std::wstring> texts;
    std::vector<std::wstring> boxes;
    // For each box: the status texts shown before it, and whether the game
    // could start while it was up.
    std::vector<std::vector<std::wstring>> textsBeforeBox;
    std::vector<bool> readyDuringBox;
    // The bar's range and position (the feed's thread sets them: read them
    // once it has ended).
    std::int32_t barMinimum = 0, barMaximum = 0, bar = 0;
};

}  // namespace workerrig
