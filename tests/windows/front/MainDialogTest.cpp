// The Win32 main dialog run by the window driver (krn_window_driver.exe) in a
// process of its own, with a stand-in package work: its window, its shape,
// and the close button's rule while the work runs and after it.
#include <windows.h>

#include <gtest/gtest.h>

#include <wincodec.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../platform/HostWindow.h"
#include "app/DialogLayout.h"
#include "app/LauncherDialog.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/win32/Process.h"
#include "tests/support/win32/TempDir.h"

namespace {

using testsupport::BuiltFile;
using testsupport::HostWindow;
using testsupport::Process;
using testsupport::TempDir;
using testsupport::WaitUntil;

using dialog_layout::kCloseId;
using dialog_layout::kStatusId;

// A layout rectangle as the system has it: right and bottom exclusive.
RECT AsRect(const dialog_layout::Rect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

struct FindArgs {
    DWORD pid;
    const wchar_t* title;
    HWND found;
};

// The top-level window of process `pid` titled `title`; waits up to 20 s.
HWND WaitForWindow(DWORD pid, const wchar_t* title) {
    FindArgs args{pid, title, nullptr};
    const auto find = [](HWND window, LPARAM param) -> BOOL {
        auto* a = reinterpret_cast<FindArgs*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t text[256] = {};
        GetWindowTextW(window, text, 256);
        if (owner == a->pid && IsWindowVisible(window) && a->title == std::wstring(text)) {
            a->found = window;
            return FALSE;
        }
        return TRUE;
    };
    WaitUntil(
        [&] {
            EnumWindows(find, reinterpret_cast<LPARAM>(&args));
            return args.found != nullptr;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(100));
    return args.found;
}

// The window driver in a directory of its own, ended with the object.
class Driver {
public:
    explicit Driver(HWND host)
        : process_({BuiltFile(L"krn_window_driver.exe"), dir_.path().wstring(),
                    std::to_wstring(reinterpret_cast<INT_PTR>(host))},
                   dir_.path()) {}
    DWORD pid() const { return process_.pid(); }
    // The stand-in package work ends.
    void Release() const {
        CloseHandle(CreateFileW((dir_ / L"release").c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, 0, nullptr));
    }
    // The exit code once the process ended within `limit`, else -1.
    long WaitExit(std::chrono::milliseconds limit) const {
        const auto code = process_.Wait(limit);
        return code ? static_cast<long>(*code) : -1;
    }

private:
    TempDir dir_{L"front"};
    Process process_;
};

// Whether the status text reads `text` within 20 s.
bool WaitForStatus(HWND dialog, const std::wstring& text) {
    return WaitUntil(
        [&] {
            wchar_t shown[64] = {};
            GetWindowTextW(GetDlgItem(dialog, kStatusId), shown, 64);
            return text == shown;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(100));
}

void PressClose(HWND dialog) {
    HWND button = GetDlgItem(dialog, kCloseId);
    ASSERT_NE(button, nullptr);
    PostMessageW(button, BM_CLICK, 0, 0);
}

// The screen's resolution as Windows (and Wine) read it when a program
// starts, set for the programs started while the object lives.
class ScreenDpi {
public:
    explicit ScreenDpi(DWORD dpi) { Set(dpi); }
    ~ScreenDpi() { Set(96); }
    ScreenDpi(const ScreenDpi&) = delete;
    ScreenDpi& operator=(const ScreenDpi&) = delete;

private:
    static void Set(DWORD dpi) {
        RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi,
                        sizeof dpi);
        RegSetKeyValueW(HKEY_CURRENT_CONFIG, L"Software\\Fonts", L"LogPixels", REG_DWORD, &dpi,
                        sizeof dpi);
    }
};

// What the screen shows of a window, as 32-bit BGRA pixels.
class Screenshot {
public:
    explicit Screenshot(HWND window) {
        GetWindowRect(window, &rect_);
        width_ = rect_.right - rect_.left;
        height_ = rect_.bottom - rect_.top;
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width_, -height_, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap != nullptr) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            BitBlt(memory, 0, 0, width_, height_, screen, rect_.left, rect_.top, SRCCOPY);
            GdiFlush();
            const auto* p = static_cast<const std::uint32_t*>(bits);
            pixels_.assign(p, p + static_cast<std::size_t>(width_) * height_);
            SelectObject(memory, old);
            DeleteObject(bitmap);
        }
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }
    // 0x00RRGGBB at a point of the window.
    std::uint32_t At(int x, int y) const {
        return pixels_.empty() ? 0 : pixels_[static_cast<std::size_t>(y) * width_ + x] & 0xFFFFFF;
    }
    // The box (right and bottom exclusive) around the dark pixels of `area`;
    // left == right when there is none.
    RECT DarkPixelsIn(const RECT& area) const {
        RECT box{area.right, area.bottom, area.left, area.top};
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                const std::uint32_t c = At(x, y);
                if ((c >> 16) + ((c >> 8) & 0xFF) + (c & 0xFF) >= 250) continue;
                box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y),
                       std::max<LONG>(box.right, x + 1), std::max<LONG>(box.bottom, y + 1)};
            }
        }
        if (box.left >= box.right) box = {0, 0, 0, 0};
        return box;
    }
    // Writes the picture as a PNG file through WIC.
    bool SavePng(const std::wstring& file) const {
        IWICImagingFactory* factory = nullptr;
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(&factory)))) {
            return false;
        }
        IWICStream* stream = nullptr;
        IWICBitmapEncoder* encoder = nullptr;
        IWICBitmapFrameEncode* frame = nullptr;
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
        bool saved =
            SUCCEEDED(factory->CreateStream(&stream)) &&
            SUCCEEDED(stream->InitializeFromFilename(file.c_str(), GENERIC_WRITE)) &&
            SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
            SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
            SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) &&
            SUCCEEDED(frame->Initialize(nullptr)) &&
            SUCCEEDED(frame->SetSize(static_cast<UINT>(width_), static_cast<UINT>(height_))) &&
            SUCCEEDED(frame->SetPixelFormat(&format)) &&
            SUCCEEDED(frame->WritePixels(
                static_cast<UINT>(height_), static_cast<UINT>(width_) * 4,
                static_cast<UINT>(pixels_.size() * 4),
                reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(pixels_.data())))) &&
            SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
        if (frame != nullptr) frame->Release();
        if (encoder != nullptr) encoder->Release();
        if (stream != nullptr) stream->Release();
        factory->Release();
        return saved;
    }

private:
    RECT rect_{};
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

TEST(MainDialog, WindowIsTheBackgroundsSizeAndShape) {
    Driver driver(nullptr);
    HWND dialog = WaitForWindow(driver.pid(), L"Varnholm");
    ASSERT_NE(dialog, nullptr);
    RECT rect{};
    GetWindowRect(dialog, &rect);
    EXPECT_EQ(rect.right - rect.left, dialog_layout::kWidth);
    EXPECT_EQ(rect.bottom - rect.top, dialog_layout::kHeight);

    // The background picture's alpha cuts away its corners and its top and
    // bottom edges; the middle is opaque.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(dialog, region), ERROR);
    struct Point {
        int x, y;
        bool inside;
    };
    for (const Point& p : {Point{0, 0, false}, Point{100, 100, false}, Point{640, 50, false},
                           Point{dialog_layout::kWidth - 1, dialog_layout::kHeight - 1, false},
                           Point{640, 360, true}}) {
        EXPECT_EQ(PtInRegion(region, p.x, p.y) != FALSE, p.inside) << p.x << "," << p.y;
    }
    DeleteObject(region);
}

// The window is made from dialog template 133; once up, the buttons and the
// bar sit at their pixel places, the buttons draw their own pictures, and the
// page's place holder has given way to the page.
TEST(MainDialog, ControlsComeFromTheTemplateAndMoveToTheirPlaces) {
    Driver driver(nullptr);
    HWND dialog = WaitForWindow(driver.pid(), L"Varnholm");
    ASSERT_NE(dialog, nullptr);
    wchar_t className[64] = {};
    GetClassNameW(dialog, className, 64);
    EXPECT_STREQ(className, L"#32770") << "the system's dialog class";
    EXPECT_EQ(GetWindowLongW(dialog, GWL_STYLE) & WS_CAPTION, 0);

    struct Control {
        int id;
        RECT rect;  // in the dialog's client area
        bool ownerDrawn;
    };
    for (const Control& c :
         {Control{dialog_layout::kMinimizeId, AsRect(dialog_layout::kMinimizeRect), true},
          Control{kCloseId, AsRect(dialog_layout::kCloseRect), true},
          Control{dialog_layout::kProgressId, AsRect(dialog_layout::kProgressRect), false}}) {
        HWND control = GetDlgItem(dialog, c.id);
        ASSERT_NE(control, nullptr) << c.id;
        RECT rect{};
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ(rect.left, c.rect.left) << c.id;
        EXPECT_EQ(rect.top, c.rect.top) << c.id;
        EXPECT_EQ(rect.right, c.rect.right) << c.id;
        EXPECT_EQ(rect.bottom, c.rect.bottom) << c.id;
        EXPECT_EQ((GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW, c.ownerDrawn)
            << c.id;
    }
    EXPECT_NE(GetDlgItem(dialog, kStatusId), nullptr);
    EXPECT_EQ(GetDlgItem(dialog, dialog_layout::kPageFrameId), nullptr);
}

TEST(MainDialog, CloseButtonWaitsForThePackageWorkThenTellsTheHost) {
    HostWindow host(L"KRN front host", false);
    ASSERT_NE(host.window(), nullptr);
    Driver driver(host.window());
    HWND dialog = WaitForWindow(driver.pid(), L"Varnholm");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(WaitForStatus(dialog, L"下载中"));

    // While the work runs: the warning box, and the window stays.
    PressClose(dialog);
    HWND box = WaitForWindow(driver.pid(), L"提示");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(host.Message(1), "");
    PostMessageW(box, WM_CLOSE, 0, 0);

    // The work's thread sets the status text through the UI thread.
    driver.Release();
    EXPECT_TRUE(WaitForStatus(dialog, L"正在安装..."));

    // After the work: the window goes and the host hears of it.
    for (int i = 0; i < 100 && IsWindow(dialog); ++i) {
        PostMessageW(GetDlgItem(dialog, kCloseId), BM_CLICK, 0, 0);
        Sleep(200);
    }
    EXPECT_NE(driver.WaitExit(std::chrono::seconds(10)), -1);
    const std::string record = host.Message(1);
    ASSERT_FALSE(record.empty());
    const std::string header = record.substr(0, record.find('\n'));
    EXPECT_EQ(header.substr(header.rfind(' ') + 1), "528") << header;
}

TEST(MainDialog, EscapeAndTheSystemsCloseCancelWithoutTheCheck) {
    for (UINT message : {static_cast<UINT>(WM_KEYDOWN), static_cast<UINT>(WM_CLOSE)}) {
        Driver driver(nullptr);
        HWND dialog = WaitForWindow(driver.pid(), L"Varnholm");
        ASSERT_NE(dialog, nullptr);
        PostMessageW(dialog, message, message == WM_KEYDOWN ? VK_ESCAPE : 0, 0);
        // Cancelled, though the package work still runs.
        EXPECT_EQ(driver.WaitExit(std::chrono::seconds(10)), kIdCancel) << message;
    }
}

// The status text sits centred on the background's plate whatever the
// screen's resolution: the window keeps its pixels, so the text's place and
// size do too. With KRN_TEST_SHOTS set, each
// resolution's window is saved there as status-<dpi>.png.
TEST(MainDialog, StatusTextIsCentredOnItsPlateAtEveryResolution) {
    // Coordinates as the screen has them, not scaled for this program.
    SetProcessDPIAware();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const RECT kPlate = AsRect(dialog_layout::kStatusPlate);
    for (const DWORD dpi : {96u, 120u, 144u}) {
        SCOPED_TRACE(dpi);
        ScreenDpi resolution(dpi);
        Driver driver(nullptr);
        HWND dialog = WaitForWindow(driver.pid(), L"Varnholm");
        ASSERT_NE(dialog, nullptr);
        HWND text = GetDlgItem(dialog, kStatusId);
        ASSERT_NE(text, nullptr);
        RECT rect{};
        GetWindowRect(text, &rect);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_GE(rect.left, kPlate.left);
        EXPECT_GE(rect.top, kPlate.top);
        EXPECT_LE(rect.right, kPlate.right);
        EXPECT_LE(rect.bottom, kPlate.bottom);

        // The text's dark pixels on the plate's face (its outline left out),
        // centred to the pixel either way.
        const RECT face{kPlate.left + 3, kPlate.top + 3, kPlate.right - 3, kPlate.bottom - 3};
        RECT ink{};
        WaitUntil(
            [&] {
                ink = Screenshot(dialog).DarkPixelsIn(face);
                return ink.right - ink.left > 10;
            },
            std::chrono::seconds(10), std::chrono::milliseconds(200));
        EXPECT_GT(ink.right - ink.left, 10) << "no status text on the plate";
        EXPECT_NEAR(ink.left + ink.right, kPlate.left + kPlate.right, 3)
            << ink.left << ".." << ink.right;
        EXPECT_NEAR(ink.top + ink.bottom, kPlate.top + kPlate.bottom, 3)
            << ink.top << ".." << ink.bottom;
        if (const char* shots = std::getenv("KRN_TEST_SHOTS")) {
            const std::wstring file = std::wstring(shots, shots + std::strlen(shots)) +
                                      L"\\status-" + std::to_wstring(dpi) + L".png";
            EXPECT_TRUE(Screenshot(dialog).SavePng(file));
        }
    }
    CoUninitialize();
}

}  // namespace
