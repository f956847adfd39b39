/*
 * Runs a Python server as a child process and tells tests how to reach it. ServerArgs turns the
 * options into a command line; the constructor then waits for the child's first output line, a
 * JSON object with the ports and CA file. The URL methods build on those ports, so they are of use
 * only after that line has come. Reports reads back the file named as the server's report log.
 */
#include "tests/support/TestServer.h"

#include <fstream>

#include "tests/support/TestSupport.h"
#include "util/Settings.h"

namespace testsupport {

namespace {

// An empty value leaves out the flag as well, so the script is not handed an empty path.
void AddOption(std::vector<std::string>& args, const char* name, const std::string& value) {
    if (value.empty()) return;
    args.push_back(name);
    args.push_back(value);
}

std::vector<std::string> ServerArgs(const TestServer::Options& options) {
    const char* script = options.launcherPage ? "tools/page/pageserver.py" : "tools/testserver.py";
    std::vector<std::string> args = {
        "python3",      (SourceDir() / script).string(),
        "--http-port",  std::to_string(options.httpPort),
        "--https-port", std::to_string(options.httpsPort),
        "--report-key", options.reportKey.empty() ? settings::ReportKey() : options.reportKey};
    // Tested for being set, not for being empty, so even an empty document is passed on.
    if (options.config) {
        args.push_back("--config");
        args.push_back(*options.config);
    }
    AddOption(args, "--package-dir", options.packageDir.string());
    AddOption(args, "--page-dir", options.pageDir.string());
    AddOption(args, "--report-log", options.reportLog.string());
    AddOption(args, "--request-log", options.requestLog.string());
    AddOption(args, "--cert-dir", options.certDir.string());
    AddOption(args, "--cert-names", options.certNames);
    AddOption(args, "--page-gate", options.pageGate.string());
    return args;
}

}  // namespace

TestServer::TestServer(const Options& options)
    : server_(ServerCommand(ServerArgs(options))), reportLog_(options.reportLog) {
    // The first line names the ports; the server writes nothing after it.
    const std::optional<std::string> line = server_.ReadLine("", std::chrono::seconds(30));
    if (!line) return;
    // With exceptions off, text that is not JSON gives a discarded value, which is_object() turns
    // away.
    const nlohmann::json info = nlohmann::json::parse(*line, nullptr, false);
    if (!info.is_object()) return;
    httpsPort_ = info.value("https_port", 0);
    caFile_ = info.value("ca_file", "");
    httpPort_ = info.value("http_port", 0);
}

std::string TestServer::Origin() const { return "http://127.0.0.1:" + std::to_string(httpPort_); }

std::string TestServer::HttpUrl(const std::string& pathAndQuery) const {
    return Origin() + pathAndQuery;
}

std::string TestServer::ReportUrl() const {
    return "https://127.0.0.1:" + std::to_string(httpsPort_) + "/log/log";
}

std::vector<nlohmann::json> TestServer::Reports() const {
    std::vector<nlohmann::json> reports;
    // A log that does not exist yet gives an empty list; a line that is not valid JSON makes parse
    // throw.
    std::ifstream in(reportLog_);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) reports.push_back(nlohmann::json::parse(line));
    }
    return reports;
}

}  // namespace testsupport
