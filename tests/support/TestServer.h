// Starts tools/testserver.py on 127.0.0.1 for one test: configuration
// document, package files, launcher page, and the HTTPS report endpoint.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class TestServer {
public:
    struct Options {
        std::optional<std::string> config;  // text of PCDownloadCfg.json
        std::filesystem::path packageDir;   // served under /package/
        std::filesystem::path pageDir;      // served under /url/
        std::filesystem::path reportLog;    // one JSON line per report
        std::string reportKey;              // empty: settings::ReportKey()
        int httpPort = 0;                   // 0: any free port
        int httpsPort = 0;                  // 0: any free port; -1: no HTTPS
    };

    explicit TestServer(const Options& options);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool ok() const { return httpPort_ > 0; }
    int httpPort() const { return httpPort_; }
    int httpsPort() const { return httpsPort_; }
    // The server's self-signed certificate, for KRN_CA_FILE.
    const std::string& caFile() const { return caFile_; }

    // "http://127.0.0.1:<port>" + path, and the HTTPS report endpoint.
    std::string HttpUrl(const std::string& pathAndQuery) const;
    std::string ReportUrl() const;
    // The reports recorded so far (needs Options::reportLog).
    std::vector<nlohmann::json> Reports() const;

private:
    int pid_ = -1;
    int httpPort_ = 0;
    int httpsPort_ = 0;
    std::string caFile_;
    std::filesystem::path reportLog_;
};

}  // namespace testsupport
