// The real launcher run without a display: its log file under the install
// directory carries the banner, the logger line, "work:" and the command-line
// lines with the token masked, and the token's echo on stdout is masked too.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "platform/InstanceLock.h"
#include "tests/support/LauncherRig.h"

namespace {

namespace fs = std::filesystem;

// A rig without a display whose configuration names a package and a report
// server that nobody serves: the launcher starts and ends on its own.
std::unique_ptr<testsupport::LauncherRig> RigWithoutDisplay() {
    testsupport::LauncherRig::Options options;
    options.display = false;
    auto rig = std::make_unique<testsupport::LauncherRig>(options);
    if (!rig->ok() || !rig->StartConfigServer("http://127.0.0.1:1/qor.7z", "./game")) return {};
    rig->env["KRN_REPORT_URL"] = "https://127.0.0.1:1/log/log";
    return rig;
}

TEST(LauncherRun, LogFileCarriesStartUpAndCommandLineLines) {
    const auto made = RigWithoutDisplay();
    ASSERT_TRUE(made);
    testsupport::LauncherRig& rig = *made;

    const auto launcher = rig.Start(
        "run", {}, {"--winid", "42", "--fromc", "web page", "--tokenc", "Se1cretTokenValue"});
    EXPECT_TRUE(launcher->Wait(std::chrono::seconds(60))) << "the launcher did not end";

    // The log lands in ./qor/logs/ below the directory the launcher works in.
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(rig.dir())) {
        if (e.path().extension() == ".log") files.push_back(e.path());
    }
    const std::string console = rig.Output("run");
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

// The token leaves the process list once the launcher has read its command
// line: /proc/<pid>/cmdline, which ps shows, holds it no more. The launcher
// is held at its instance lock (this test holds it) to be looked at running.
TEST(LauncherRun, TokenIsNotInTheProcessList) {
    const auto made = RigWithoutDisplay();
    ASSERT_TRUE(made);
    testsupport::LauncherRig& rig = *made;
    fs::create_directories(rig.install());
    ASSERT_EQ(platform::TakeInstanceLock((rig.install() / "KRNLaunch.lock").string()),
              platform::InstanceLockResult::kHeld);

    const auto launcher =
        rig.Start("run", {}, {"--winid", "42", "--tokenc", "Se1cretTokenValue", "--fromc", "web"});
    const fs::path cmdline = "/proc/" + std::to_string(launcher->pid()) + "/cmdline";
    const std::string hidden = std::string("--winid") + '\0' + "42" + '\0' + "--tokenc" + '\0' +
                               std::string(17, 'x') + '\0' + "--fromc" + '\0' + "web" + '\0';
    std::string seen;
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            seen = testsupport::ReadFile(cmdline);
            return seen.ends_with(hidden);
        },
        std::chrono::seconds(10)))
        << seen;
    EXPECT_EQ(seen.find("cretToken"), std::string::npos);

    // The launcher read the token before it hid it: its echo masks the real one.
    platform::ReleaseInstanceLock();
    EXPECT_TRUE(launcher->Wait(std::chrono::seconds(60))) << "the launcher did not end";
    EXPECT_NE(rig.Output("run").find("\"Se***(17)\"\n"), std::string::npos) << rig.Output("run");
}

// Nowhere safe to work and no display for the box: the reasons on the
// console, exit code 1, nothing written.
TEST(LauncherRun, NoSafeDirectoryWithoutADisplayEndsWithExitCode1) {
    const auto made = RigWithoutDisplay();
    ASSERT_TRUE(made);
    testsupport::LauncherRig& rig = *made;
    fs::create_directories(rig.install() / "afile");
    testsupport::WriteFile(rig.install() / "afile/x", "");
    rig.env["KRN_INSTALL_DIR"] = (rig.install() / "afile/x/qor").string();
    fs::permissions(rig.cwd(), fs::perms::all);
    const auto launcher = rig.Start("run");
    EXPECT_EQ(launcher->Wait(std::chrono::seconds(30)), 1) << rig.Output("run");
    EXPECT_EQ(rig.Output("run"), "start dir refused:" + rig.cwd().string() +
                                     " is writable by group or others (mode 0777)\n");
    EXPECT_TRUE(fs::is_empty(rig.cwd()));
}

}  // namespace
