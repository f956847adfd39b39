// The main window's pure parts: PNG decoding and premultiplication, the
// region cut from the alpha channel, the progress scale, the close record
// and the install-directory lock.
#include <glib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/HostMessages.h"
#include "platform/InstanceLock.h"
#include "platform/UiThread.h"
#include "tests/support/TestSupport.h"
#include "ui/DialogWindow.h"
#include "ui/PngImage.h"
#include "ui/gtk/Progress.h"
#include "ui/gtk/WindowRegion.h"

namespace {

namespace fs = std::filesystem;

// Encodes 8-bit pixels (RGBA, or RGB when `alpha` is false) as a PNG.
std::vector<unsigned char> EncodePng(int width, int height, const std::vector<unsigned char>& px,
                                     bool alpha) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer libpng writes nothing and only stores the size it needs, which the vector
    // is then given. The row stride of 0 means rows packed without padding.
    png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr);
    std::vector<unsigned char> bytes(size);
    EXPECT_NE(png_image_write_to_memory(&image, bytes.data(), &size, 0, px.data(), 0, nullptr), 0);
    // The second call stores the number of bytes it wrote in size, so the vector ends where the
    // PNG does.
    bytes.resize(size);
    return bytes;
}

// A one-row picture with the given alphas (colour white).
PngImage AlphaRow(const std::vector<unsigned char>& alphas) {
    PngImage image;
    image.width = static_cast<int>(alphas.size());
    image.height = 1;
    image.hasAlpha = true;
    for (const unsigned char a : alphas) {
        // Alpha sits in the top byte of a pixel: 120 becomes 0x78000000.
        image.pixels.push_back(std::uint32_t{a} << 24);
    }
    return image;
}

TEST(PngImage, PremultipliesColoursRoundingDown) {
    struct Case {
        int colour, alpha, expected;
    };
    // The expected value is colour * alpha / 255 without the fraction: 200 * 100 / 255 = 78.4
    // gives 78, and 1 * 254 / 255 = 0.996 gives 0, where rounding to nearest would give 1.
    for (const Case c : {Case{200, 100, 78}, Case{255, 255, 255}, Case{255, 0, 0}, Case{1, 254, 0},
                         Case{128, 128, 64}, Case{254, 1, 0}, Case{255, 1, 1}}) {
        EXPECT_EQ(
            Premultiply(static_cast<std::uint8_t>(c.colour), static_cast<std::uint8_t>(c.alpha)),
            c.expected)
            << c.colour << " x " << c.alpha;
    }
}

TEST(PngImage, DecodesRgbaPremultipliedAndRgbOpaque) {
    PngImage image;
    ASSERT_TRUE(
        DecodePng(EncodePng(3, 1, {200, 10, 250, 100, 10, 20, 30, 0, 1, 2, 3, 255}, true), image));
    EXPECT_TRUE(image.hasAlpha);
    ASSERT_EQ(image.pixels.size(), 3u);
    // Pixels are packed as alpha, red, green, blue from the top byte down: 0x64 is 100, 0x4E is
    // 78, and green 10 * 100 / 255 = 3.9 is cut to 3.
    EXPECT_EQ(image.pixels[0], 0x644E0362u);  // alpha 100: 78, 3, 98
    EXPECT_EQ(image.pixels[1], 0x00000000u);  // fully transparent
    EXPECT_EQ(image.pixels[2], 0xFF010203u);

    // The same image object is decoded into again, so hasAlpha has to go back to false and the
    // three old pixels have to give way to two. RGB input gets alpha 0xFF and its colours stay as
    // they are.
    ASSERT_TRUE(DecodePng(EncodePng(1, 2, {200, 10, 250, 7, 8, 9}, false), image));
    EXPECT_FALSE(image.hasAlpha);
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0xFFC80AFAu, 0xFF070809u}));

    // A second picture replaces the first; bad bytes leave the image empty.
    const std::vector<unsigned char> junk{0x89, 'P', 'N', 'G', 1, 2, 3};
    // The bytes begin like a PNG signature but break off from it after the fourth, so a decoder
    // that looked only at the first letters would go on into junk.
    EXPECT_FALSE(DecodePng(junk, image));
    EXPECT_TRUE(image.empty());
}

TEST(PngImage, LoadsResourcesByIdAndType) {
    PngImage image;
    // A null destination is reported as a failure like an unknown id, not dereferenced.
    EXPECT_FALSE(LoadPngResource(nullptr, 155));
    EXPECT_FALSE(LoadPngResource(&image, 9999));
    EXPECT_FALSE(LoadPngResource(&image, 160)) << "160 is an icon, not a PNG resource";
    ASSERT_TRUE(LoadPngResource(&image, 155));
    EXPECT_EQ(image.width, 1280);
    EXPECT_EQ(image.height, 725);
    ASSERT_TRUE(LoadPngResource(&image, 137));
    EXPECT_EQ(image.width, 39);
    EXPECT_EQ(image.pixels.size(), 39u * 39u);
}

TEST(WindowRegion, RunsOfAlphaAtLeast120) {
    // Both ends of a run are inclusive, so a single pixel has first equal to last. The row puts
    // 119 and 120 side by side to pin the threshold, and ends on an opaque pixel so that a run
    // still open at the edge has to be closed there.
    const std::vector<RegionRun> runs = AlphaRuns(AlphaRow({119, 120, 255, 0, 120, 119, 200}));
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].first, 1);
    EXPECT_EQ(runs[0].last, 2);
    EXPECT_EQ(runs[1].first, 4);
    EXPECT_EQ(runs[1].last, 4);
    EXPECT_EQ(runs[2].first, 6);
    EXPECT_EQ(runs[2].last, 6);

    // The inclusive run 1..2 has to become a rectangle two pixels wide: x 2 is inside and x 3
    // outside. An error of one in the width would show at these points; x 7 lies beyond the
    // picture.
    cairo_region_t* region = BuildWindowRegion(AlphaRow({119, 120, 255, 0, 120, 119, 200}));
    for (const auto& [x, inside] : std::vector<std::pair<int, bool>>{{0, false},
                                                                     {1, true},
                                                                     {2, true},
                                                                     {3, false},
                                                                     {4, true},
                                                                     {5, false},
                                                                     {6, true},
                                                                     {7, false}}) {
        EXPECT_EQ(cairo_region_contains_point(region, x, 0) != 0, inside) << "x " << x;
    }
    cairo_region_destroy(region);

    // A picture without pixels gives an empty region, and the caller has to destroy that one too.
    cairo_region_t* empty = BuildWindowRegion(PngImage{});
    EXPECT_TRUE(cairo_region_is_empty(empty));
    cairo_region_destroy(empty);
}

TEST(WindowRegion, BackgroundPictureShapesTheWindow) {
    PngImage image;
    ASSERT_TRUE(LoadPngResource(&image, 155));
    cairo_region_t* region = BuildWindowRegion(image);
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(region, &extents);
    EXPECT_GE(extents.x, 0);
    EXPECT_LE(extents.x + extents.width, 1280);
    EXPECT_LE(extents.y + extents.height, 725);
    // One point near the transparent corner and one well inside show that the shape comes from the
    // picture's alpha and not from its bounding rectangle.
    EXPECT_FALSE(cairo_region_contains_point(region, 10, 10));
    EXPECT_TRUE(cairo_region_contains_point(region, 800, 400));
    EXPECT_TRUE(cairo_region_contains_point(region, 1092, 114)) << "under the close button";
    cairo_region_destroy(region);
}

TEST(Progress, FilledWidthFollowsRangeAndClips) {
    struct Case {
        int width, minimum, maximum, position, expected;
    };
    // The fill is cut to whole pixels (556 * 1 / 3 = 185.3 gives 185) and held within 0 and the
    // width. An empty range gives 0 at position 0 and the full width at 1. The range 50..150 at
    // 100 expects the full 556, not half of it. In the last case 556 * 1999999999 does not fit in
    // 32 bits, so the product needs a wider type.
    for (const Case c :
         {Case{556, 0, 100, 100, 556}, Case{556, 0, 1000, 500, 278}, Case{556, 0, 100, 0, 0},
          Case{556, 0, 100, 150, 556}, Case{556, 0, 3, 1, 185}, Case{556, 0, 100, -5, 0},
          Case{556, 0, 0, 0, 0}, Case{556, 0, 0, 1, 556}, Case{556, 50, 150, 100, 556},
          Case{556, 0, 2000000000, 1999999999, 555}}) {
        EXPECT_EQ(ProgressFillWidth(c.width, c.minimum, c.maximum, c.position), c.expected)
            << c.minimum << ".." << c.maximum << " at " << c.position;
    }
}

// A client that sends without pause gets a bounded number of log lines.
// The window's shared half: the text and the bar go to the front's own
// pieces, which may outlive the dialog; the dialog's own calls stop once the
// dialog has gone (Forget), so a late call from the rules touches nothing.
TEST(DialogWindow, ForwardsToTheFrontAndStopsOnceTheDialogWent) {
    struct Dialog final : DialogBackend {
        void SetTopmost(bool topmost) override { topmosts.push_back(topmost); }
        void BringForward() override { ++raised; }
        bool DestroyWindow() override { return ++destroyed, true; }
        std::int64_t NativeHandle() const override { return 77; }
        std::vector<bool> topmosts;
        int raised = 0, destroyed = 0;
    } dialog;
    struct Status final : StatusText {
        void Replace(const std::wstring& text) override { shown = text; }
        std::wstring shown;
    };
    struct Bar final : ProgressState {
        void Redraw() override { ++redraws; }
        int redraws = 0;
    };
    auto status = std::make_shared<Status>();
    auto bar = std::make_shared<Bar>();
    DialogWindow window(dialog, status, bar);

    window.Replace(L"正在安装...");
    window.SetProgressRange(0, 1000);
    window.SetProgressPos(500);
    EXPECT_EQ(status->shown, L"正在安装...");
    EXPECT_EQ(bar->FillWidth(556), 278);
    EXPECT_EQ(bar->redraws, 1) << "a new position is painted at once";
    window.SetTopmost(true);
    window.BringForward();
    EXPECT_EQ(window.NativeHandle(), 77);
    EXPECT_TRUE(window.Destroy());

    window.Forget();
    window.SetTopmost(false);
    window.BringForward();
    EXPECT_FALSE(window.Destroy());
    EXPECT_EQ(window.NativeHandle(), 0);
    EXPECT_EQ(dialog.raised, 1);
    EXPECT_EQ(dialog.topmosts, std::vector<bool>{true});
    EXPECT_EQ(dialog.destroyed, 1);
    // The worker threads' calls still reach the bar and the text.
    window.SetProgressPos(1000);
    EXPECT_EQ(bar->FillWidth(556), 556);
}

TEST(HostMessages, InboundMessagesAreLoggedEachAtFirstThenThinly) {
    // Counts 1 to 20 are each logged, later ones only at powers of two: 21 and 31 are skipped, 32
    // is logged. The cases around 1 << 40 need a 64-bit count.
    const struct {
        std::uint64_t count;
        bool logged;
    } cases[] = {{1, true},
                 {2, true},
                 {20, true},
                 {21, false},
                 {31, false},
                 {32, true},
                 {33, false},
                 {1000, false},
                 {1024, true},
                 {1ull << 40, true},
                 {(1ull << 40) + 1, false}};
    for (const auto& c : cases) EXPECT_EQ(LogsInboundMessage(c.count), c.logged) << c.count;
    std::uint64_t lines = 0;
    for (std::uint64_t n = 1; n <= 100000; ++n) lines += LogsInboundMessage(n) ? 1 : 0;
    // The 20 first messages, then the powers of two from 2^5 = 32 to 2^16 = 65536, which are 12;
    // the next one, 131072, is above 100000.
    EXPECT_EQ(lines, 20u + 12u) << "32 ... 65536";
}

TEST(HostMessages, CloseRecordIsExactly528DefinedBytes) {
    const auto record = BuildCloseRecord();
    ASSERT_EQ(record.size(), 528u);
    // The braces zero the array, so comparing it whole also pins the 525 bytes that are not set
    // below; leftover memory in the record would fail the test.
    std::array<unsigned char, 528> expected{};
    expected[0] = 1;
    expected[4] = '1';
    expected[524] = 1;
    EXPECT_EQ(record, expected);
}

TEST(InstanceLock, SecondHolderIsRefusedAndChildrenDoNotInherit) {
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "KRNLaunch.lock").string();
    EXPECT_EQ(platform::TakeInstanceLock(path), platform::InstanceLockResult::kHeld);
    // The process that holds the lock is refused as well when it asks again, and its first hold
    // stays in force for the checks below.
    EXPECT_EQ(platform::TakeInstanceLock(path), platform::InstanceLockResult::kBusy);
    // Another process sees it taken, and a started program does not inherit
    // the descriptor (it would keep the lock after the launcher ends).
    EXPECT_NE(testsupport::Run("flock -n '" + path + "' true"), 0);
    // The shell and ls are started programs themselves, and ls lists its own open descriptors; an
    // inherited one would appear as a link to the lock file and make the count 1.
    EXPECT_EQ(testsupport::Run("test $(ls -l /proc/self/fd | grep -c KRNLaunch.lock) -eq 0"), 0)
        << "the lock's descriptor leaked into a started program";
    // The parent directory does not exist, so the file cannot be created; this is told apart from
    // a lock that somebody else holds.
    EXPECT_EQ(platform::TakeInstanceLock((dir.path() / "missing" / "x.lock").string()),
              platform::InstanceLockResult::kUnavailable);
    // The file names the holder, then its window, and releasing frees the
    // lock for others.
    EXPECT_EQ(platform::InstanceLockOwner(path), (platform::InstanceLockHolder{getpid(), 0}));
    // No path is passed: the window goes into the lock file this process already holds, as a
    // second line in decimal. 0x2a00007 is 44040199.
    platform::PublishInstanceWindow(0x2a00007);
    EXPECT_EQ(testsupport::ReadFile(path), std::to_string(getpid()) + "\n44040199\n");
    EXPECT_EQ(platform::InstanceLockOwner(path),
              (platform::InstanceLockHolder{getpid(), 0x2a00007}));
    platform::ReleaseInstanceLock();
    EXPECT_EQ(testsupport::Run("flock -n '" + path + "' true"), 0) << "still held after release";
}

TEST(InstanceLock, NeverFollowsALinkAndReadsOnlyAPlainId) {
    testsupport::TempDir dir;
    const fs::path target = dir.path() / "elsewhere";
    testsupport::WriteFile(target, "keep");
    fs::create_symlink(target, dir.path() / "KRNLaunch.lock");
    // A link in the lock's place is refused, and the file it points to must keep its text; opening
    // through the link would let the holder's id overwrite it.
    EXPECT_EQ(platform::TakeInstanceLock((dir.path() / "KRNLaunch.lock").string()),
              platform::InstanceLockResult::kUnavailable);
    EXPECT_EQ(testsupport::ReadFile(target), "keep");

    using Holder = platform::InstanceLockHolder;
    // The first line has to be a plain positive number, or there is no owner at all. A bad second
    // line, or a third line, costs only the window: the process id still counts and the window
    // reads as 0. The final newline is optional.
    const struct {
        const char* text;
        std::optional<Holder> owner;
    } cases[] = {{"1234\n", Holder{1234, 0}},
                 {"1234", Holder{1234, 0}},
                 {"1234\n77\n", Holder{1234, 77}},
                 {"1234\n77", Holder{1234, 77}},
                 {"1234\n77x\n", Holder{1234, 0}},
                 {"1234\n-77\n", Holder{1234, 0}},
                 {"1234\n77\n5\n", Holder{1234, 0}},
                 {"", std::nullopt},
                 {"12x\n", std::nullopt},
                 {"-5\n", std::nullopt},
                 {"0\n", std::nullopt}};
    const std::string path = (dir.path() / "owner.lock").string();
    for (const auto& c : cases) {
        // The file is only written here and never locked, so reading the owner does not depend on
        // anyone holding the lock.
        testsupport::WriteFile(path, c.text);
        EXPECT_EQ(platform::InstanceLockOwner(path), c.owner) << c.text;
    }
}

TEST(RunOnUiThread, ACallMadeBeforeTheLoopRunsWaitsForTheLoopAndRunsOnTheUiThread) {
    // Before any loop iterates the default context, nobody owns it; the call
    // must still go to the UI thread (GTK calls from a worker abort).
    platform::SetUiThread();
    // Set by the worker and polled by this thread, hence atomic; it turns true only after
    // RunOnUiThread has returned.
    std::atomic<bool> returned{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        platform::RunOnUiThread([&] { ranOn = std::this_thread::get_id(); });
        returned = true;
    });
    // Give the worker time to make its call while no loop runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // This has to be checked before the first loop iteration below, which may already run the
    // call. The iterations do not block, so the flag is looked at again after each one.
    EXPECT_FALSE(returned) << "the call did not wait for the loop";
    while (!returned) g_main_context_iteration(nullptr, FALSE);
    // Joining comes after the loop: the worker waits for this thread to run its call, so joining
    // earlier would leave both waiting forever.
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

}  // namespace
