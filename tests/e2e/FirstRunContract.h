// The first-run contract (tests/contract/first-run.json, which the Windows
// first run under Wine reads too) as the Linux end-to-end test checks it: the
// payloads against their sources, a run's reports and their orders, the log's
// lines in order, and the game's command line. CMake names the file
// (KRN_FIRST_RUN_CONTRACT). Every run here logs in through the page, so no
// report or line of the login is left out.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace firstrun {

namespace fs = std::filesystem;
using nlohmann::json;

inline const json& Contract() {
    static const json contract = json::parse(std::ifstream(KRN_FIRST_RUN_CONTRACT));
    return contract;
}

inline const json& Linux() { return Contract()["platforms"]["linux"]; }

inline std::string Login() { return Contract()["login"]["base64"]; }

// `text` with {login}, {window} and {logged} filled in.
inline std::string Fill(std::string text, const std::string& window) {
    const std::string logged = Contract()["game"]["logged"];
    for (const auto& [field, value] : {std::pair<std::string, std::string>{"{logged}", logged},
                                       {"{login}", Login()},
                                       {"{window}", window}}) {
        for (std::size_t at; (at = text.find(field)) != std::string::npos;) {
            text.replace(at, field.size(), value);
        }
    }
    return text;
}

// The run named `name` ("first", "second"), which this system runs.
inline const json& Run(const std::string& name) {
    const json& runs = Linux()["runs"];
    EXPECT_NE(std::find(runs.begin(), runs.end(), name), runs.end()) << "not a Linux run: " << name;
    return Contract()["runs"][name];
}

// Every payload is the same bytes as its source; `sources` names the file of
// "engine", "uninstaller" and "launcher", and the folder of "package".
inline void ExpectPayloads(const fs::path& install, const std::map<std::string, fs::path>& sources,
                           const std::string& launcherName) {
    using testsupport::ReadFile;
    for (const json& file : Contract()["payloads"]["files"]) {
        std::string path = file["path"];
        if (path == "{launcher}") path = launcherName;
        const fs::path source = sources.at(file["from"]);
        if (file["from"] == "package") {
            for (const auto& e : fs::recursive_directory_iterator(source)) {
                if (!e.is_regular_file()) continue;
                const fs::path unpacked = install / path / fs::relative(e.path(), source);
                EXPECT_TRUE(fs::is_regular_file(unpacked) && ReadFile(unpacked) == ReadFile(e))
                    << unpacked << " is not the package's " << e.path();
            }
        } else {
            EXPECT_TRUE(fs::is_regular_file(install / path) &&
                        ReadFile(install / path) == ReadFile(source))
                << install / path << " is not " << source;
        }
    }
}

// The reports of `run`: each exactly once, signed, over https, no other, and
// in each of its orders.
inline void ExpectReports(const json& run, const std::vector<json>& reports) {
    std::vector<std::string> types;
    for (const json& r : reports) {
        types.push_back(r["fields"].value("type", ""));
        EXPECT_TRUE(r.value("sign_ok", false) && r.value("https", false)) << r.dump();
    }
    std::string got;
    for (const std::string& t : types) got += "\"" + t + "\" ";
    const std::vector<std::string> expected = run["reports"];
    EXPECT_EQ(types.size(), expected.size()) << "got " << got;
    for (const std::string& type : expected) {
        EXPECT_EQ(std::count(types.begin(), types.end(), type), 1) << type << "; got " << got;
    }
    for (const json& order : run["order"]) {
        for (std::size_t i = 0; i + 1 < order.size(); ++i) {
            const auto before = std::find(types.begin(), types.end(), order[i]);
            const auto after = std::find(types.begin(), types.end(), order[i + 1]);
            EXPECT_TRUE(before < after)
                << order[i] << " before " << order[i + 1] << "; got " << got;
        }
    }
}

// The lines of `run` in `log`, in their order.
inline void ExpectLogLines(const json& run, const std::string& log, const std::string& window) {
    std::size_t at = 0;
    for (const std::string line : run["log"]) {
        const std::size_t found = log.find(Fill(line, window), at);
        ASSERT_NE(found, std::string::npos)
            << "missing or out of order: " << Fill(line, window) << "\n"
            << log;
        at = found;
    }
}

}  // namespace firstrun
