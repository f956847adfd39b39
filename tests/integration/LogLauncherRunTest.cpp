// The real launcher run without a display: its log file under the install
// directory carries the banner, the logger line, "work:" and the command-line
// lines with the token masked, and the token's echo on stdout is masked too.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Answers every request on 127.0.0.1 with one fixed JSON body.
class JsonServer {
public:
    explicit JsonServer(std::string body) : body_(std::move(body)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(fd_, 8) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~JsonServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }

private:
    void Serve() {
        while (!stop_) {
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string request;
            char buf[4096];
            ssize_t n;
            while (request.find("\r\n\r\n") == std::string::npos &&
                   (n = read(c, buf, sizeof buf)) > 0)
                request.append(buf, static_cast<std::size_t>(n));
            const std::string reply =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
            if (write(c, reply.data(), reply.size()) < 0) {
            }
            close(c);
        }
    }

    std::string body_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(LauncherRun, LogFileCarriesStartUpAndCommandLineLines) {
    testsupport::TempDir dir;
    const fs::path install = dir.path() / "install";
    JsonServer config(
        R"({"path":"./game","gamePath":"http://127.0.0.1:1/qor.7z","packageName":"qor.7z"})");
    ASSERT_GT(config.port(), 0);

    const fs::path out = dir.path() / "stdout.txt";
    const std::string command =
        "cd '" + dir.path().string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY KRN_INSTALL_DIR='" +
        install.string() + "' KRN_CONFIG_URL=http://127.0.0.1:" + std::to_string(config.port()) +
        "/package/kestrel52/PCDownloadCfg.json KRN_REPORT_URL=https://127.0.0.1:1/log/log " +
        "HOME='" + dir.path().string() + "' '" +
        (testsupport::BinaryDir() / "app" / "KRNLaunch").string() +
        "' --winid 42 --fromc 'web page' --tokenc Se1cretTokenValue >'" + out.string() + "' 2>&1";
    testsupport::Run(command);

    // The log lands in ./qor/logs/ below the directory the launcher works in.
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        if (e.path().extension() == ".log") files.push_back(e.path());
    }
    const std::string console = testsupport::ReadFile(out);
    ASSERT_EQ(files.size(), 1u) << console;
    EXPECT_EQ(files[0].parent_path().filename(), "logs");
    EXPECT_EQ(files[0].parent_path().parent_path().filename(), "qor");
    EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                                 std::regex(R"(KRNLaunch_log_\d{12}_000\.log)")));
    const std::string log = testsupport::ReadFile(files[0]);
    EXPECT_EQ(log.find("cretToken"), std::string::npos) << log;
    EXPECT_EQ(console.find("cretToken"), std::string::npos) << console;
    EXPECT_NE(console.find("\"Se***(17)\"\n"), std::string::npos) << console;

    const std::string head = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d{4,}\] )";
    const std::string any = "(?:" + head + "[^\r\n]*\r\n)*";
    const std::regex expected(
        head + "LOG_ALARM [^\r\n]+\r\n" +  //
        head + "LOG_ALARM logger id=0 key=Main name=log path=./qor/logs/ level=1 display=true\r\n" +
        head + "LOG_INFO work:" +
        std::regex_replace(files[0].parent_path().parent_path().parent_path().string(),
                           std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
        "\r\n" + any +  //
        head + R"(LOG_INFO szCmdline:--winid 42 --fromc web\\ page --tokenc Se\*\*\*\(17\)\r\n)" +
        head + R"(LOG_INFO winid:42,From:web page,token:Se\*\*\*\(17\)\r\n)" + any);
    EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

}  // namespace
