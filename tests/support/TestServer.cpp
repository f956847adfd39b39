#include "tests/support/TestServer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/TestSupport.h"
#include "util/Settings.h"

namespace testsupport {

namespace {

void AddOption(std::vector<std::string>& args, const char* name, const std::string& value) {
    if (value.empty()) return;
    args.push_back(name);
    args.push_back(value);
}

}  // namespace

TestServer::TestServer(const Options& options) : reportLog_(options.reportLog) {
    std::vector<std::string> args = {
        "python3",      (SourceDir() / "tools/testserver.py").string(),
        "--http-port",  std::to_string(options.httpPort),
        "--https-port", std::to_string(options.httpsPort),
        "--report-key", options.reportKey.empty() ? settings::ReportKey() : options.reportKey};
    if (options.config) {
        args.push_back("--config");
        args.push_back(*options.config);
    }
    AddOption(args, "--package-dir", options.packageDir.string());
    AddOption(args, "--page-dir", options.pageDir.string());
    AddOption(args, "--report-log", options.reportLog.string());

    int fds[2];
    if (pipe(fds) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    pid_ = pid;
    // The first line names the ports; the server writes nothing after it.
    std::string line;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    const nlohmann::json info = nlohmann::json::parse(line, nullptr, false);
    if (!info.is_object()) return;
    httpsPort_ = info.value("https_port", 0);
    caFile_ = info.value("ca_file", "");
    httpPort_ = info.value("http_port", 0);
}

TestServer::~TestServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string TestServer::HttpUrl(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(httpPort_) + pathAndQuery;
}

std::string TestServer::ReportUrl() const {
    return "https://127.0.0.1:" + std::to_string(httpsPort_) + "/log/log";
}

std::vector<nlohmann::json> TestServer::Reports() const {
    std::vector<nlohmann::json> reports;
    std::ifstream in(reportLog_);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) reports.push_back(nlohmann::json::parse(line));
    }
    return reports;
}

}  // namespace testsupport
