/*
 * Gives the tests their temporary directories, file access, shell commands and a private X server.
 * Run and Capture are the two ways to the shell: Run yields the exit code, Capture the output, and
 * Sha256Sum and the XvfbServer methods are built on them. Text that is to reach a command as one
 * literal word goes through ShellQuote first. The file readers and shell helpers report failure
 * through an empty string, an empty list or -1, so callers have to check the result.
 */
#include "tests/support/TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace testsupport {

TempDir::TempDir() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("krn-test-" + std::to_string(rd()));
        // create_directory returns false when the name already exists, so two tests running at
        // once cannot share a directory. Other errors throw and end the loop.
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    // The error_code overloads keep the destructor from throwing, and the removal is tried even if
    // the walk stops early.
    std::error_code ec;
    // Tests may leave read-only directories behind; make them writable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The iterator shows a directory before it opens it, so the rights are added in time for
        // the descent.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

// A final newline adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives three
// entries.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A file that cannot be opened gives an empty string, just like an empty file.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing directory sets `error` and gives an empty string.
std::string ReadLogFiles(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file()) files.push_back(it->path());
    }
    // Directory order is unspecified, so sorting makes the joined text the same on each run.
    std::sort(files.begin(), files.end());
    std::string all;
    for (const auto& f : files) all += ReadFile(f);
    return all;
}

std::filesystem::path SourceDir() { return KRN_SOURCE_DIR; }
std::filesystem::path BinaryDir() { return KRN_BINARY_DIR; }

// Port 0 in the zeroed address lets the kernel choose, and getsockname reads the choice back. The
// socket is closed again, so the port is not reserved for the caller. Returns 0 on failure.
int UnusedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

// Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds \'
// and reopens it: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Gives -1 when no shell could be started or a signal ended it. A command the shell cannot find
// gives 127.
int Run(const std::string& command) {
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The exit status is dropped, so a failed command shows only in what it printed.
std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Reading standard input makes the output independent of the file name: 64 hex digits, two spaces,
// "-" and a newline, 68 characters. "fail\n" does not fit that form and gives an empty string.
std::string Sha256Sum(const std::filesystem::path& file) {
    const std::string digest =
        Capture("sha256sum < " + ShellQuote(file.string()) + " || echo fail");
    return digest.size() == 68 && digest.substr(64) == "  -\n" ? digest.substr(0, 64)
                                                               : std::string();
}

Process::Command ServerCommand(const std::vector<std::string>& argv) {
    Process::Command command;
    command.argv = argv;
    command.stopSignal = SIGTERM;
    return command;
}

// -noreset matters because each xdotool call is a short-lived client, and the server would
// otherwise reset when its last client leaves.
XvfbServer::XvfbServer()
    : server_(ServerCommand({"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-noreset",
                             "-nolisten", "tcp"})) {
    // -displayfd: the server writes its display number once it is ready.
    if (const auto number = server_.ReadLine("", std::chrono::seconds(30))) {
        // "99" becomes ":99". Without a number in time display_ stays empty.
        if (!number->empty()) display_ = ":" + *number;
    }
}

// `args` goes to the shell as it is, so callers do their own quoting.
int XvfbServer::Xdotool(const std::string& args) const {
    return Run(DisplayEnv() + " xdotool " + args + " >/dev/null 2>&1");
}

// xdotool prints one id per line, so newlines count windows. The title is used as a regular
// expression, and hidden windows count too.
int XvfbServer::WindowsTitled(const std::string& title) const {
    const std::string ids = Capture(DisplayEnv() + " xdotool search --name " +
                                    ShellQuote("^" + title + "$") + " 2>/dev/null");
    return static_cast<int>(std::count(ids.begin(), ids.end(), '\n'));
}

// A started process is not yet a working window manager, so this polls for the root window
// property that a manager sets once it has taken over. On a timeout the Process is destroyed,
// which ends openbox.
std::unique_ptr<Process> XvfbServer::StartWindowManager(const std::filesystem::path& home,
                                                        const std::filesystem::path& out) const {
    auto manager = std::make_unique<Process>(
        std::vector<std::string>{"openbox"},
        std::map<std::string, std::string>{{"DISPLAY", display_}, {"HOME", home.string()}},
        std::filesystem::path(), out);
    const bool up = manager->ok() && WaitUntil(
                                         [&] {
                                             return Run(DisplayEnv() +
                                                        " xprop -root _NET_SUPPORTING_WM_CHECK "
                                                        "2>/dev/null | grep -q 'window id'") == 0;
                                         },
                                         std::chrono::seconds(20));
    return up ? std::move(manager) : nullptr;
}

}  // namespace testsupport
