// The main window under a private X server: shape, pictures, progress colours,
// the close button's refusal and the host's close notification, inbound
// messages, and the single-instance paths of a second launcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/DialogLayout.h"
#include "app/HostMessages.h"
#include "app/LauncherDialog.h"
#include "platform/InstanceLock.h"
#include "tests/support/LauncherRig.h"
#include "tests/support/TestServer.h"
#include "tests/support/TestSupport.h"
#include "util/InstallLayout.h"

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using dialog_layout::kCloseRect;
using dialog_layout::kMinimizeRect;
using dialog_layout::kProgressRect;
using dialog_layout::kStatusPlate;

// Where the centred window lands on the 1920 x 1080 test screen.
constexpr int kLeft = dialog_layout::CentredEdge(1920, dialog_layout::kWidth, 0);
constexpr int kTop = dialog_layout::CentredEdge(1080, dialog_layout::kHeight, 0);
// The close button's centre, and a point of its red face below its white cross.
constexpr int kCloseX = kCloseRect.x + kCloseRect.width / 2;
constexpr int kCloseY = kCloseRect.y + kCloseRect.height / 2;
constexpr int kCloseFaceY = kCloseY + 8;
// A row across the middle of the progress bar.
constexpr int kBarY = kProgressRect.y + kProgressRect.height / 2;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
constexpr Rgb kTrack{27, 126, 218};
constexpr Rgb kFill{138, 206, 249};

void PrintTo(const Rgb& c, std::ostream* os) {
    *os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

using testsupport::Count;
using testsupport::Process;
using testsupport::WaitUntil;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.ok());
        display_ = XOpenDisplay(xvfb_.display().c_str());
        ASSERT_NE(display_, nullptr);
        fs::create_directories(GameDir());
    }
    void TearDown() override {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }

    fs::path GameDir() const { return dir_.path() / "game"; }
    std::string DisplayEnv() const { return xvfb_.DisplayEnv(); }

    // A program on the test's display, started in the test's directory, with
    // its standard output readable.
    std::unique_ptr<Process> StartOnDisplay(const std::vector<std::string>& argv,
                                            std::map<std::string, std::string> env = {}) {
        env["DISPLAY"] = xvfb_.display();
        return std::make_unique<Process>(argv, env, dir_.path());
    }
    // The launcher itself, for the install directory `install`.
    std::unique_ptr<Process> StartLauncher(const fs::path& install) {
        return std::make_unique<Process>(
            std::vector<std::string>{testsupport::LauncherPath().string()},
            std::map<std::string, std::string>{{"DISPLAY", xvfb_.display()},
                                               {"KRN_INSTALL_DIR", install.string()},
                                               {"KRN_CONFIG_URL", "http://127.0.0.1:9/none"}},
            install);
    }

    // The dialog's page and reports go to a closed port unless a test gives
    // its own, so no server that happens to run on the default ports answers.
    std::unique_ptr<Process> StartDriver(const std::vector<std::string>& extra = {},
                                         const std::map<std::string, std::string>& env = {
                                             {"KRN_PAGE_URL", "http://127.0.0.1:9/none"},
                                             {"KRN_REPORT_URL", "https://127.0.0.1:9/log/log"}}) {
        std::vector<std::string> argv{KRN_WINDOW_DRIVER, GameDir().string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return StartOnDisplay(argv, env);
    }
    std::unique_ptr<Process> StartHost(const fs::path& out,
                                       const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv{KRN_COPYDATA_HOST, "listen", out.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return StartOnDisplay(argv);
    }
    // The driver's window once it shows: the one named by the lock of the
    // directory it runs in, mapped on the screen; nothing when none comes.
    std::optional<std::string> DriverWindow(Process& driver) {
        std::optional<platform::InstanceLockHolder> holder;
        const bool shown = WaitUntil(
            [&] {
                holder = platform::InstanceLockOwner((dir_.path() / kInstanceLockName).string());
                return holder && holder->pid == driver.pid() && holder->window != 0 &&
                       Shown(static_cast<unsigned long>(holder->window));
            },
            10s);
        if (!shown) return std::nullopt;
        return std::to_string(holder->window);
    }
    // The driver's stand-in package work ends.
    void ReleaseWork() { testsupport::WriteFile(dir_.path() / "release", ""); }
    int Xdotool(const std::string& args) { return xvfb_.Xdotool(args); }
    // Whether `window` is mapped on the screen; false once it is gone.
    bool Shown(unsigned long window) {
        const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XWindowAttributes attributes{};
        const bool shown = XGetWindowAttributes(display_, window, &attributes) != 0 &&
                           attributes.map_state == IsViewable;
        XSetErrorHandler(previous);
        return shown;
    }
    // The topmost shown child of the root window: a window that is not mapped
    // (such as the web engine's hidden leader window, made at any time) is
    // not on top of anything.
    unsigned long TopWindow() {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        unsigned long top = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) &&
            children != nullptr) {
            for (unsigned i = count; i > 0 && top == 0; --i) {
                if (Shown(children[i - 1])) top = children[i - 1];
            }
            XFree(children);
        }
        return top;
    }
    bool WindowNamed(const std::string& title) { return xvfb_.WindowTitled(title); }

    // One pixel of the screen, in window coordinates of the centred dialog.
    Rgb At(int x, int y) {
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), kLeft + x, kTop + y, 1, 1,
                                  AllPlanes, ZPixmap);
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                static_cast<int>(p & 0xFF)};
    }
    // A point of the close button's red face, away from its white cross.
    bool CloseButtonShown() {
        const Rgb c = At(kCloseX, kCloseFaceY);
        return c.r > 130 && c.g < 90 && c.b < 90;
    }
    bool BarFilledTo(int filledWidth) {
        return At(kProgressRect.x + filledWidth - 2, kBarY) == kFill &&
               (filledWidth >= kProgressRect.width ||
                At(kProgressRect.x + filledWidth + 2, kBarY) == kTrack);
    }
    void ClickClose() { Xdotool("mousemove " + Pos(kCloseX, kCloseY) + " click 1"); }
    // The box around the status text's dark pixels on the face of the
    // background's plate (its outline and corners left out); empty (width 0)
    // when the plate shows no text.
    struct Box {
        int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
        int width() const { return right - left; }
    };
    Box StatusTextInPlate() {
        constexpr int kPlateX = kStatusPlate.x + 3, kPlateY = kStatusPlate.y + 3,
                      kPlateW = kStatusPlate.width - 6, kPlateH = kStatusPlate.height - 6;
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), kLeft + kPlateX,
                                  kTop + kPlateY, kPlateW, kPlateH, AllPlanes, ZPixmap);
        Box box{kPlateW, kPlateH, 0, 0};
        for (int y = 0; y < kPlateH; ++y) {
            for (int x = 0; x < kPlateW; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 250) {
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1)};
                }
            }
        }
        XDestroyImage(image);
        if (box.right == 0) return {};
        return {kPlateX + box.left, kPlateY + box.top, kPlateX + box.right, kPlateY + box.bottom};
    }

    struct Geometry {
        int x = -1, y = -1, width = 0, height = 0;
        std::string text;  // xdotool's own words, for failure messages
    };
    Geometry WarningBoxGeometry() const {
        Geometry g;
        g.text = testsupport::Capture(DisplayEnv() +
                                      " xdotool search --name '^提示$' getwindowgeometry --shell");
        std::sscanf(g.text.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &g.x, &g.y, &g.width,
                    &g.height);
        return g;
    }
    static std::string Pos(int x, int y) {
        return std::to_string(kLeft + x) + " " + std::to_string(kTop + y);
    }

    // Ends the driver with the cancel key and gives its log; nothing (and a
    // failure) when the dialog does not end cancelled.
    std::string EscapeAndReadLog(Process& driver, const std::string& id) {
        Xdotool("windowfocus --sync " + id + " key Escape");
        const std::optional<int> status = driver.Wait();
        EXPECT_EQ(status, kIdCancel);
        return status == kIdCancel ? LogText() : std::string();
    }

    // Every line of the launcher's log files in ./qor/logs/, or nothing when
    // the logging facility wrote none.
    std::string LogText() const { return testsupport::ReadLogFiles(dir_.path() / "qor" / "logs"); }

    testsupport::XvfbServer xvfb_;
    testsupport::TempDir dir_;
    Display* display_ = nullptr;
};

TEST_F(MainWindowTest, GamePresentShowsShapedWindowFullBarAndCancelSendsNothing) {
    testsupport::WriteFile(GameDir() / "qor.exe", "game");
    // The host's white window fills the screen beneath the dialog.
    const fs::path hostOut = dir_.path() / "host.out";
    auto host = StartHost(hostOut, {"0", "0", "1920", "1080"});
    const auto hostId = host->ReadLine();
    ASSERT_TRUE(hostId);
    auto driver = StartDriver({*hostId});
    const auto id = DriverWindow(*driver);
    ASSERT_TRUE(id);
    ASSERT_TRUE(WaitUntil([&] { return CloseButtonShown(); })) << "close button never drawn";

    // Cut away by the picture's alpha: the window beneath shows through.
    const Rgb white{255, 255, 255};
    EXPECT_EQ(At(10, 10), white);
    EXPECT_EQ(At(dialog_layout::kWidth - 1, dialog_layout::kHeight - 1), white);
    EXPECT_EQ(At(141, 61), white) << "rounded corner of the panel";
    EXPECT_NE(At(150, 70), white);
    // The night sky of the background's picture, and the minimise button's blue face.
    const Rgb banner = At(300, 300);
    EXPECT_GT(banner.b, banner.r + 40);
    const Rgb minimise = At(kMinimizeRect.x + kMinimizeRect.width / 2, kMinimizeRect.y + 5);
    EXPECT_GT(minimise.b, 110);
    EXPECT_LT(minimise.r, 80);
    // Range 0..100 at 100: filled over the whole width.
    for (const int x : {kProgressRect.x, 700, 900, kProgressRect.x + kProgressRect.width - 1}) {
        EXPECT_EQ(At(x, kBarY), kFill) << "x " << x;
    }
    EXPECT_EQ(
        testsupport::Run(DisplayEnv() + " xdotool search --name '^Varnholm$' | grep -qx " + *id),
        0);
    // The status text is centred in its plate (to the pixel either way).
    const Box text = StatusTextInPlate();
    ASSERT_GT(text.width(), 10) << "no status text on the plate";
    EXPECT_NEAR(text.left + text.right, 2 * kStatusPlate.x + kStatusPlate.width, 3)
        << text.left << ".." << text.right;
    EXPECT_NEAR(text.top + text.bottom, 2 * kStatusPlate.y + kStatusPlate.height, 3)
        << text.top << ".." << text.bottom;

    // Escape cancels the dialog at once and tells the host nothing.
    Xdotool("windowfocus --sync " + *id + " key Escape");
    EXPECT_EQ(driver->Wait(), kIdCancel);
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(fs::exists(hostOut));
}

TEST_F(MainWindowTest, CloseRefusedDuringWorkThenNotifiesHostWithRecord) {
    // A folder named like the game, as a failed package can leave it, is no
    // installed game: the package work starts all the same.
    fs::create_directories(GameDir() / "qor.exe/x");
    const fs::path hostOut = dir_.path() / "host.out";
    auto host = StartHost(hostOut);
    const auto hostId = host->ReadLine();
    ASSERT_TRUE(hostId);
    auto driver = StartDriver({*hostId});
    ASSERT_TRUE(DriverWindow(*driver));
    ASSERT_TRUE(WaitUntil([&] { return CloseButtonShown(); }));

    // Half the package: range 0..1000 at 500 fills half the bar's pixels.
    EXPECT_TRUE(WaitUntil([&] { return BarFilledTo(kProgressRect.width / 2); }))
        << "bar not half filled";

    ClickClose();
    ASSERT_TRUE(WaitUntil([&] { return WindowNamed("提示"); })) << "no warning box";
    // The box does not hold the window: a second click brings the same box
    // forward instead of stacking another.
    ClickClose();
    std::this_thread::sleep_for(500ms);
    const std::string boxes =
        testsupport::Capture(DisplayEnv() + " xdotool search --name '^提示$'");
    EXPECT_EQ(1, std::count(boxes.begin(), boxes.end(), '\n')) << boxes;
    // Centred on the screen, not at the origin.
    const Geometry box = WarningBoxGeometry();
    const int x = box.x, y = box.y, width = box.width, height = box.height;
    const std::string& geometry = box.text;
    EXPECT_NEAR(x + width / 2, 960, 2) << geometry;
    EXPECT_NEAR(y + height / 2, 540, 2) << geometry;
    Xdotool("search --name '^提示$' windowfocus --sync key Return");
    EXPECT_TRUE(WaitUntil([&] { return !WindowNamed("提示"); }));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(driver->Running());
    EXPECT_TRUE(host->Running());

    // The work ends: the bar fills, and the close button now closes.
    ReleaseWork();
    EXPECT_TRUE(WaitUntil([&] { return BarFilledTo(kProgressRect.width); })) << "bar not full";
    // The close button ends the dialog as the system's close does.
    ClickClose();
    EXPECT_EQ(driver->Wait(), kIdCancel);
    ASSERT_EQ(host->Wait(), 0);

    const std::string got = testsupport::ReadFile(hostOut);
    const auto record = BuildCloseRecord();
    // wParam is the host's own id; dwData 1; 528 bytes in format 8.
    EXPECT_EQ(got, *hostId + " 1 528 8\n" + std::string(record.begin(), record.end()));
}

TEST_F(MainWindowTest, InboundMessagesAreAcknowledgedAndLogged) {
    testsupport::WriteFile(GameDir() / "qor.exe", "game");
    auto driver = StartDriver();
    const auto id = DriverWindow(*driver);
    ASSERT_TRUE(id);
    const std::string send = std::string(KRN_COPYDATA_HOST) + " send " + *id + " 7 3";
    EXPECT_EQ(testsupport::Run(send), 1) << "no display: nothing may be sent";
    EXPECT_EQ(testsupport::Run(DisplayEnv() + " " + send), 0) << "empty message not taken";
    EXPECT_EQ(testsupport::Run(DisplayEnv() + " " + send + " payload"), 0);
    // A window id that names nothing fails quietly.
    EXPECT_EQ(testsupport::Run(DisplayEnv() + " " + KRN_COPYDATA_HOST + " send 123456789 1 1 x"),
              1);
    EXPECT_TRUE(driver->Running());

    const std::string log = EscapeAndReadLog(*driver, *id);
    ASSERT_FALSE(log.empty()) << "the logging facility wrote no files";
    EXPECT_EQ(Count(log, "OnWnNotifygame \n") + Count(log, "OnWnNotifygame \r\n"), 2u) << log;
}

// Another client names a property of the launcher's window that is not a
// copy-data property, or a copy-data name with another type: the launcher
// reads and deletes neither. A flood of messages is acknowledged in full but
// logged thinly.
TEST_F(MainWindowTest, InboundMessagesTouchOnlyCopyDataPropertiesAndDoNotFloodTheLog) {
    testsupport::WriteFile(GameDir() / "qor.exe", "game");
    auto driver = StartDriver();
    const auto id = DriverWindow(*driver);
    ASSERT_TRUE(id);
    const std::string tool = DisplayEnv() + " " + KRN_COPYDATA_HOST + " ";
    EXPECT_EQ(testsupport::Run(tool + "forge " + *id + " WM_NAME >/dev/null"), 0)
        << "the window's title was deleted";
    EXPECT_EQ(testsupport::Run(tool + "forge " + *id + " KRN_COPYDATA_1 text >/dev/null"), 0)
        << "a property of another type was deleted";
    EXPECT_EQ(testsupport::Run(tool + "flood " + *id + " 300"), 0);
    EXPECT_TRUE(driver->Running());

    const std::string log = EscapeAndReadLog(*driver, *id);
    ASSERT_FALSE(log.empty()) << "the logging facility wrote no files";
    // 2 + 300 proper messages: the first 20 each, then at 32, 64, 128 and 256.
    EXPECT_EQ(Count(log, "OnWnNotifygame \r\n"), 20u) << log;
    EXPECT_EQ(Count(log, "OnWnNotifygame  repeated, messages so far:"), 4u) << log;
    EXPECT_EQ(Count(log, "messages so far:256\r\n"), 1u) << log;
}

TEST_F(MainWindowTest, ProgressThreadStopsWhenFailedWorkEnds) {
    auto driver = StartDriver({"--fail"});
    const auto id = DriverWindow(*driver);
    ASSERT_TRUE(id);
    ASSERT_TRUE(WaitUntil([&] { return BarFilledTo(kProgressRect.width / 2); }));
    ReleaseWork();
    // Without the end, the frozen counters would be logged five times a second.
    std::this_thread::sleep_for(2500ms);
    // The bar stays as it was after the failure.
    EXPECT_TRUE(BarFilledTo(kProgressRect.width / 2));
    const std::string log = EscapeAndReadLog(*driver, *id);
    ASSERT_FALSE(log.empty()) << "the logging facility wrote no files";
    const std::size_t lines = Count(log, "m_ulnow:500,m_ultotal:1000");
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 6u) << log;
}

TEST_F(MainWindowTest, SecondLauncherRaisesFirstWindowNotALookAlikeAndExitsQuietly) {
    // Another program's window with the same title, older than the dialog.
    auto lookAlike = StartOnDisplay({"/usr/bin/xmessage", "-title", "Varnholm", "look-alike"});
    ASSERT_TRUE(WaitUntil([&] { return WindowNamed("Varnholm"); }));
    testsupport::WriteFile(GameDir() / "qor.exe", "game");
    auto driver = StartDriver();
    const auto id = DriverWindow(*driver);
    ASSERT_TRUE(id);
    ASSERT_TRUE(WaitUntil([&] { return CloseButtonShown(); }));
    // A plain window over the whole screen hides the dialog.
    auto cover = StartHost(dir_.path() / "cover.out", {"0", "0", "1920", "1080"});
    ASSERT_TRUE(cover->ReadLine());
    ASSERT_TRUE(WaitUntil([&] { return At(kCloseX, kCloseFaceY) == Rgb{255, 255, 255}; }));

    // The driver holds the lock of the install directory it runs in.
    auto launcher = StartLauncher(dir_.path());
    EXPECT_EQ(launcher->Wait(), 0);
    EXPECT_TRUE(WaitUntil([&] { return CloseButtonShown(); })) << "first window not raised";
    EXPECT_EQ(testsupport::Run(DisplayEnv() + " xdotool getwindowfocus | grep -qx " + *id), 0)
        << "the focus went elsewhere (the look-alike?)";
    EXPECT_EQ(Count(LogText(), "work:"), 0u) << "the second copy started logging";
}

// Any X client can claim a process id: a window of the launcher's title whose
// _NET_WM_PID names the first copy is not raised; the window the first copy's
// lock names, which the X server says its process made, is.
TEST_F(MainWindowTest, AForgedWindowClaimingTheHoldersProcessIsNeverRaised) {
    // The forger is this test's own X client. Its window lies under the
    // dialog, so a search by title meets it first.
    const Window forged = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1920,
                                              1080, 0, 0, WhitePixel(display_, 0));
    XStoreName(display_, forged, "Varnholm");
    XMapWindow(display_, forged);
    XSync(display_, False);
    ASSERT_TRUE(WaitUntil([&] { return WindowNamed("Varnholm"); }));
    testsupport::WriteFile(GameDir() / "qor.exe", "game");
    auto driver = StartDriver();
    const auto id = DriverWindow(*driver);
    ASSERT_TRUE(id);
    const long claimed = driver->pid();
    XChangeProperty(display_, forged, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&claimed), 1);
    XSync(display_, False);
    ASSERT_TRUE(WaitUntil([&] { return CloseButtonShown(); }));
    auto cover = StartHost(dir_.path() / "cover.out", {"0", "0", "1920", "1080"});
    ASSERT_TRUE(cover->ReadLine());
    ASSERT_TRUE(WaitUntil([&] { return !CloseButtonShown(); }));

    auto launcher = StartLauncher(dir_.path());
    EXPECT_EQ(launcher->Wait(), 0);
    // At once, before the dialog's own page events can move anything: the
    // dialog is on top and has the focus, the forged window stays below.
    EXPECT_EQ(TopWindow(), std::stoul(*id)) << "another window was raised (the forged one?)";
    EXPECT_EQ(testsupport::Run(DisplayEnv() + " xdotool getwindowfocus | grep -qx " + *id), 0)
        << "the focus went elsewhere (the forged window?)";
    EXPECT_TRUE(WaitUntil([&] { return CloseButtonShown(); })) << "first window not raised";
    EXPECT_EQ(Count(LogText(), "work:"), 0u) << "the second copy started logging";
    XDestroyWindow(display_, forged);
}

// The first copy shows its window where a second copy cannot reach it (another
// display): the second copy does not wait for ever, it says why in the log and
// ends with exit code 0.
TEST_F(MainWindowTest, ACopyThatCannotReachTheHoldersWindowEndsWithALogLine) {
    testsupport::WriteFile(GameDir() / "qor.exe", "game");
    auto driver = StartDriver();
    const auto id = DriverWindow(*driver);
    ASSERT_TRUE(id);
    testsupport::XvfbServer other;
    ASSERT_TRUE(other.ok());
    Process launcher({testsupport::LauncherPath().string()},
                     {{"DISPLAY", other.display()},
                      {"KRN_INSTALL_DIR", dir_.path().string()},
                      {"KRN_CONFIG_URL", "http://127.0.0.1:9/none"}},
                     dir_.path());
    EXPECT_EQ(launcher.Wait(std::chrono::seconds(30)), 0);
    const std::string log = LogText();
    EXPECT_EQ(Count(log, "LOG_INFO second copy ends:the launcher holding " +
                             (dir_.path() / "KRNLaunch.lock").string() + " (process " +
                             std::to_string(driver->pid()) + ") shows its window " + *id +
                             " where this copy cannot raise it\r\n"),
              1u)
        << log;
    EXPECT_EQ(Count(log, "work:"), 0u) << log;
    EXPECT_TRUE(driver->Running());
}

TEST_F(MainWindowTest, CopyStartedTogetherWaitsForFirstWindowThenExits) {
    // The first copy holds the install directory but shows no window yet.
    const fs::path install = dir_.path() / "install";
    fs::create_directories(install);
    const fs::path lock = install / "KRNLaunch.lock";
    ASSERT_EQ(platform::TakeInstanceLock(lock.string()), platform::InstanceLockResult::kHeld);
    auto launcher = StartLauncher(install);
    std::this_thread::sleep_for(1000ms);
    EXPECT_TRUE(launcher->Running()) << "the second copy did not wait";

    testsupport::WriteFile(GameDir() / "qor.exe", "game");
    auto driver = StartDriver();
    const auto id = DriverWindow(*driver);
    ASSERT_TRUE(id);
    // The lock names its holder and its window; here the driver stands for it.
    testsupport::WriteFile(lock, std::to_string(driver->pid()) + "\n" + *id + "\n");
    EXPECT_EQ(launcher->Wait(6000ms), 0);
    platform::ReleaseInstanceLock();
    EXPECT_FALSE(fs::exists(install / "qor" / "logs")) << "the second copy started logging";
    EXPECT_EQ(testsupport::Run(DisplayEnv() + " xdotool getwindowfocus | grep -qx " + *id), 0);
}

TEST_F(MainWindowTest, DragOnBackgroundMovesWindowAndEnterDoesNothing) {
    testsupport::WriteFile(GameDir() / "qor.exe", "game");
    auto driver = StartDriver();
    const auto id = DriverWindow(*driver);
    ASSERT_TRUE(id);
    ASSERT_TRUE(WaitUntil([&] { return CloseButtonShown(); }));

    Xdotool("windowfocus --sync " + *id + " key Return");
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(driver->Running());

    Xdotool("mousemove " + Pos(300, 300) + " mousedown 1 sleep 0.3 mousemove " + Pos(350, 330) +
            " sleep 0.3 mousemove " + Pos(400, 350) + " sleep 0.3 mouseup 1");
    const auto movedCloseButton = [&] {
        const Rgb c = At(kCloseX + 100, kCloseFaceY + 50);
        return c.r > 130 && c.g < 90 && c.b < 90;
    };
    EXPECT_TRUE(WaitUntil(movedCloseButton)) << "window not moved by the drag";
}

TEST_F(MainWindowTest, UnderWindowManagerMinimiseIconifiesAndSecondCopyRestores) {
    const auto wm = xvfb_.StartWindowManager(dir_.path(), dir_.path() / "openbox.out");
    ASSERT_TRUE(wm) << "the window manager did not start";
    testsupport::WriteFile(GameDir() / "qor.exe", "game");
    // A finished page load brings the window forward, so minimise only after it.
    fs::create_directories(dir_.path() / "page");
    testsupport::WriteFile(dir_.path() / "page" / "rozeriz.php", "<html><body>page</body></html>");
    testsupport::TestServer::Options options;
    options.pageDir = dir_.path() / "page";
    options.reportLog = dir_.path() / "reports.jsonl";
    testsupport::TestServer server(options);
    ASSERT_TRUE(server.ok());
    auto driver = StartDriver({}, {{"KRN_PAGE_URL", server.HttpUrl("/url/rozeriz.php?gn=qor")},
                                   {"KRN_REPORT_URL", server.ReportUrl()},
                                   {"KRN_CA_FILE", server.caFile()}});
    const auto id = DriverWindow(*driver);
    ASSERT_TRUE(id);
    ASSERT_TRUE(WaitUntil([&] { return CloseButtonShown(); })) << "window not at its centred place";
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& report : server.Reports()) {
            if (report["fields"]["type"] == "web_load") return true;
        }
        return false;
    })) << "the page never finished loading";
    const std::string state = DisplayEnv() + " xprop -id " + *id + " WM_STATE | grep -q ";

    Xdotool(
        "mousemove " +
        Pos(kMinimizeRect.x + kMinimizeRect.width / 2, kMinimizeRect.y + kMinimizeRect.height / 2) +
        " click 1");
    EXPECT_TRUE(WaitUntil([&] { return testsupport::Run(state + "Iconic") == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return !CloseButtonShown(); }));

    auto launcher = StartLauncher(dir_.path());
    EXPECT_EQ(launcher->Wait(), 0);
    EXPECT_TRUE(WaitUntil([&] { return testsupport::Run(state + "Normal") == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return CloseButtonShown(); })) << "window not restored";
    EXPECT_TRUE(WaitUntil([&] {
        return testsupport::Run(DisplayEnv() + " xdotool getactivewindow | grep -qx " + *id) == 0;
    })) << "window not activated";
}

TEST_F(MainWindowTest, WarningBoxUnderWindowManagerShowsTheWarningIconAndRoomForItsTitle) {
    const auto wm = xvfb_.StartWindowManager(dir_.path(), dir_.path() / "openbox.out");
    ASSERT_TRUE(wm) << "the window manager did not start";
    auto driver = StartDriver();
    ASSERT_TRUE(DriverWindow(*driver));
    ASSERT_TRUE(WaitUntil([&] { return CloseButtonShown(); }));

    ClickClose();
    ASSERT_TRUE(WaitUntil([&] { return WindowNamed("提示"); })) << "no warning box";
    const Geometry box = WarningBoxGeometry();
    const int x = box.x, y = box.y, width = box.width, height = box.height;
    const std::string& geometry = box.text;
    // Openbox's title bar holds its icon and three buttons beside the title.
    EXPECT_GE(width, 300) << geometry;
    // The theme's warning sign: an orange triangle left of the text.
    const auto orange = [&] {
        int found = 0;
        for (int py = y; py < y + height; py += 2) {
            for (int px = x; px < x + width / 2; px += 2) {
                const Rgb c = At(px - kLeft, py - kTop);
                if (c.r > 200 && c.g > 90 && c.g < 180 && c.b < 60) ++found;
            }
        }
        return found;
    };
    EXPECT_TRUE(WaitUntil([&] { return orange() > 20; })) << "no warning icon in " << geometry;
    Xdotool("search --name '^提示$' windowfocus --sync key Return");
    EXPECT_TRUE(WaitUntil([&] { return !WindowNamed("提示"); }));
    EXPECT_TRUE(driver->Running());
}

}  // namespace
