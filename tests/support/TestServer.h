// Starts tools/testserver.py on 127.0.0.1 for one test: configuration
// document, package files, launcher page, and the HTTPS report endpoint. The
// one server helper of the tests: the server is ready (or ok() is false) when
// the constructor returns, and stops with the object.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Process.h"

namespace testsupport {

class TestServer {
public:
    struct Options {
        std::optional<std::string> config;  // text of PCDownloadCfg.json
        std::filesystem::path packageDir;   // served under /package/
        std::filesystem::path pageDir;      // served under /url/
        std::filesystem::path reportLog;    // one JSON line per report
        std::filesystem::path requestLog;   // one "METHOD target" line per request
        std::string reportKey;              // empty: settings::ReportKey()
        int httpPort = 0;                   // 0: any free port
        int httpsPort = 0;                  // 0: any free port; -1: no HTTPS
        std::filesystem::path certDir;      // empty: a temporary one
        std::string certNames;              // subjectAltName; empty: 127.0.0.1 and localhost
        // The demo servers (tools/page/pageserver.py): /url/rozeriz.php is the
        // launcher's login page, which waits for `pageGate` to exist (when
        // given) before it logs in.
        bool launcherPage = false;
        std::filesystem::path pageGate;
    };

    explicit TestServer(const Options& options);
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool ok() const { return httpPort_ > 0; }
    int httpPort() const { return httpPort_; }
    int httpsPort() const { return httpsPort_; }
    // The server's self-signed certificate, for KRN_CA_FILE.
    const std::string& caFile() const { return caFile_; }

    // "http://127.0.0.1:<port>" + path, and the HTTPS report endpoint.
    std::string Origin() const;
    std::string HttpUrl(const std::string& pathAndQuery) const;
    std::string ReportUrl() const;
    // The reports recorded so far (needs Options::reportLog).
    std::vector<nlohmann::json> Reports() const;

private:
    Process server_;
    int httpPort_ = 0;
    int httpsPort_ = 0;
    std::string caFile_;
    std::filesystem::path reportLog_;
};

}  // namespace testsupport
