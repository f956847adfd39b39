// What the package worker's tests share: a package server on 127.0.0.1 and
// a recorder of the status texts and warning boxes the worker shows.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/GameState.h"
#include "app/PackageWorker.h"
#include "tests/support/TestServer.h"

namespace workerrig {

namespace fs = std::filesystem;

// Serves the files of `root` under /package/ on 127.0.0.1.
class FileServer {
public:
    explicit FileServer(const fs::path& root)
        : server_([&] {
              testsupport::TestServer::Options options;
              options.packageDir = root;
              options.httpsPort = -1;
              return options;
          }()) {}
    std::string Url(const std::string& name) const { return server_.HttpUrl("/package/" + name); }

private:
    testsupport::TestServer server_;
};

struct Recorder : StatusText, WarningBox {
    void Replace(const std::wstring& text) override { texts.push_back(text); }
    void Show(const std::wstring& caption, const std::wstring& text) override {
        boxes.push_back(caption + L"|" + text);
        textsBeforeBox.push_back(texts);
        readyDuringBox.push_back(g_bGameReady.load());
    }
    std::vector<std::wstring> texts;
    std::vector<std::wstring> boxes;
    // For each box: the status texts shown before it, and whether the game
    // could start while it was up.
    std::vector<std::vector<std::wstring>> textsBeforeBox;
    std::vector<bool> readyDuringBox;
};

}  // namespace workerrig
