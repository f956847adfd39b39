// The launcher's log as the install and worker tests read it: started in the
// current directory as start-up does, stopped, then its LOG_INFO bodies.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/KRNLaunch.h"
#include "log/Log.h"
#include "tests/support/TestSupport.h"

namespace installtest {

inline void StartLog() {
    krnlog::Facility& log = krnlog::Facility::Instance();
    log.Configure(kLogConfig);
    krnlog::g_mainLogger = log.FindLogger("Main");
    ASSERT_TRUE(log.Start());
}

// Stops the log and gives the body of every LOG_INFO line under `dir`/qor/logs.
inline std::vector<std::string> StopLogAndReadInfo(const std::filesystem::path& dir) {
    krnlog::Facility::Instance().Stop();
    std::vector<std::string> lines;
    const std::string marker = " LOG_INFO ";
    for (const auto& e : std::filesystem::directory_iterator(dir / "qor/logs")) {
        std::istringstream in(testsupport::ReadFile(e.path()));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::size_t at = line.find(marker);
            if (at != std::string::npos) lines.push_back(line.substr(at + marker.size()));
        }
    }
    return lines;
}

}  // namespace installtest
