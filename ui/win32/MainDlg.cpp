// The main dialog's window: created, shaped, painted and driven on the UI
// thread; the rules in LauncherDialog decide what its events mean.
#include "ui/win32/MainDlg.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/LauncherDialog.h"
#include "app/MainWindow.h"
#include "platform/CopyData.h"
#include "platform/MessageBox.h"
#include "platform/UiThread.h"
#include "ui/AlphaRuns.h"
#include "ui/PngImage.h"
#include "ui/win32/PicButton.h"
#include "ui/win32/ProgressBar.h"
#include "util/Log.h"
#include "util/Resources.h"
#include "util/Text.h"
#include "web/win32/BrowserView.h"

namespace {

constexpr wchar_t kClassName[] = L"KRNLaunchMainDlg";
constexpr int kWidth = 1280;
constexpr int kHeight = 725;

constexpr unsigned kIconId = 160;
constexpr unsigned kTitleId = 150;
constexpr unsigned kMinimizePng = 131;
constexpr unsigned kClosePng = 137;
constexpr unsigned kBackgroundPng = 155;

struct Rect {
    int x, y, width, height;
};
// The status text's template position in dialog units, converted with base
// units 6 x 13 as on the other platforms.
constexpr Rect kStatusRect{297 * 6 / 4, 392 * 13 / 8, 40 * 6 / 4, 11 * 13 / 8};
constexpr Rect kMinimizeRect{1033, 98, 27, 27};
constexpr Rect kCloseRect{1073, 95, 39, 39};
constexpr Rect kProgressRect{523, 640, 556, 8};

constexpr wchar_t kDownloading[] = L"下载中";

// The window's shape from the alpha runs; null for an empty picture.
HRGN MakeWindowRegion(const PngImage& image) {
    const std::vector<RegionRun> runs = AlphaRuns(image);
    if (runs.empty()) return nullptr;
    std::vector<unsigned char> data(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
    auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
    header->dwSize = sizeof(RGNDATAHEADER);
    header->iType = RDH_RECTANGLES;
    header->nCount = static_cast<DWORD>(runs.size());
    header->nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
    header->rcBound = {0, 0, image.width, image.height};
    auto* rects = reinterpret_cast<RECT*>(data.data() + sizeof(RGNDATAHEADER));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        rects[i] = {runs[i].first, runs[i].y, runs[i].last + 1, runs[i].y + 1};
    }
    return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()),
                           reinterpret_cast<const RGNDATA*>(data.data()));
}

// Icon 160: the icon group of the resource section, or else (a program that
// carries it only as PNG bytes) the decoded picture.
HICON MakeIcon() {
    if (HANDLE loaded = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                   0, 0, LR_DEFAULTSIZE)) {
        return static_cast<HICON>(loaded);
    }
    const auto bytes = AppResourceModule().FindFile(kIconId, "ICON");
    PngImage image;
    if (!bytes || !DecodePng(*bytes, image)) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader = {
        sizeof(BITMAPINFOHEADER), image.width, -image.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP pixels = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, nullptr);
    HICON icon = nullptr;
    if (pixels != nullptr && mask != nullptr) {
        // Icons take straight alpha: the premultiplied colours are undone.
        auto* out = static_cast<std::uint32_t*>(bits);
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            const std::uint32_t p = image.pixels[i];
            const std::uint32_t a = p >> 24;
            const auto straight = [&](int shift) -> std::uint32_t {
                const std::uint32_t c = (p >> shift) & 0xFF;
                return a == 0 ? 0 : std::min<std::uint32_t>(255, c * 255 / a);
            };
            out[i] = (a << 24) | (straight(16) << 16) | (straight(8) << 8) | straight(0);
        }
        ICONINFO iconInfo{TRUE, 0, 0, mask, pixels};
        icon = CreateIconIndirect(&iconInfo);
    }
    if (pixels != nullptr) DeleteObject(pixels);
    if (mask != nullptr) DeleteObject(mask);
    return icon;
}

// The status text's window: the text set from any thread.
class StatusWindow {
public:
    void Attach(HWND window) { window_ = window; }
    void Detach() { window_ = nullptr; }
    // Hides the text, sets it and shows it again, so the background picture
    // is painted afresh beneath it.
    void Replace(const std::wstring& text) {
        platform::RunOnUiThread([&] {
            if (HWND window = window_.load()) {
                ShowWindow(window, SW_HIDE);
                SetWindowTextW(window, text.c_str());
                ShowWindow(window, SW_SHOW);
            }
        });
    }

private:
    std::atomic<HWND> window_{nullptr};
};

}  // namespace

struct Win32MainDlg::Impl {
    Impl(Win32MainDlg& dialog, LauncherDialog& dialogRules, LoginBridge& bridge)
        : owner(dialog), rules(dialogRules), page(bridge) {}
    ~Impl();

    bool Create();
    void EndDialog(int code);
    void Paint();
    void DrawButton(const DRAWITEMSTRUCT& item);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    Win32MainDlg& owner;
    LauncherDialog& rules;
    HWND window = nullptr;
    HICON icon = nullptr;
    HFONT font = nullptr;
    int result = kIdCancel;
    PictureBitmap background;
    PictureBitmap minimizePicture;
    PictureBitmap closePicture;
    // Shared with the threads the rules start, which may outlive the dialog.
    std::shared_ptr<ProgressBar> progress = std::make_shared<ProgressBar>();
    std::shared_ptr<StatusWindow> status = std::make_shared<StatusWindow>();
    std::shared_ptr<class DialogWindow> view;
    CBrowserView page;
};

// The dialog as the rules and the worker threads see it.
class DialogWindow final : public MainWindow {
public:
    DialogWindow(Win32MainDlg::Impl& dialog, std::shared_ptr<ProgressBar> bar,
                 std::shared_ptr<StatusWindow> status)
        : dialog_(&dialog), bar_(std::move(bar)), status_(std::move(status)) {}

    void Forget() { dialog_ = nullptr; }

    void Replace(const std::wstring& text) override { status_->Replace(text); }
    void Show(const std::wstring& caption, const std::wstring& text) override {
        platform::ShowWarningBox(caption, text);
    }
    void SetProgressRange(std::int32_t minimum, std::int32_t maximum) override {
        bar_->SetRange32(minimum, maximum);
    }
    void SetProgressPos(std::int32_t position) override {
        bar_->SetPos(position);
        bar_->Redraw();
    }
    void BringForward() override {
        if (dialog_ == nullptr || dialog_->window == nullptr) return;
        HWND window = dialog_->window;
        if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
        // Out of the topmost band it was placed in until its page loaded.
        SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(window);
        SetFocus(window);
    }
    bool Destroy() override { return dialog_ != nullptr && dialog_->owner.DestroyWindow(); }
    std::int64_t NativeHandle() const override {
        return dialog_ != nullptr ? reinterpret_cast<std::int64_t>(dialog_->window) : 0;
    }
    bool SendCopyData(std::int64_t target, std::int64_t wParam, std::int64_t dwData,
                      std::span<const unsigned char> data) override {
        return platform::SendCopyData(target, wParam, dwData, data);
    }

private:
    Win32MainDlg::Impl* dialog_;  // UI thread only
    std::shared_ptr<ProgressBar> bar_;
    std::shared_ptr<StatusWindow> status_;
};

Win32MainDlg::Impl::~Impl() {
    if (view) view->Forget();
    page.Close();
    if (window != nullptr) ::DestroyWindow(window);
    if (icon != nullptr) DestroyIcon(icon);
    if (font != nullptr) DeleteObject(font);
}

bool Win32MainDlg::Impl::Create() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassExW(&windowClass);  // the class may exist from an earlier dialog

    // Centred on the primary screen; the template's origin when it is smaller.
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const int left = screenWidth > kWidth ? (screenWidth - kWidth) / 2 : 0;
    const int top = screenHeight > kHeight ? (screenHeight - kHeight) / 2 : 0;
    // Kept above other windows until its page has loaded. The single-instance
    // test of a later start looks for exactly this title.
    const std::wstring title = LoadAppString(kTitleId);
    window = CreateWindowExW(WS_EX_APPWINDOW | WS_EX_TOPMOST, kClassName, title.c_str(),
                             WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, left, top,
                             kWidth, kHeight, nullptr, nullptr, windowClass.hInstance, this);
    if (window == nullptr) {
        LOGI("main window could not be created: " << GetLastError());
        return false;
    }
    icon = MakeIcon();
    if (icon != nullptr) {
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }

    const auto button = [this](int id, const Rect& rect) {
        CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, rect.x, rect.y,
                        rect.width, rect.height, window, reinterpret_cast<HMENU>(INT_PTR{id}),
                        GetModuleHandleW(nullptr), nullptr);
    };
    PngImage image;
    // A missing or undecodable picture leaves that button without one.
    if (LoadPngResource(&image, kMinimizePng)) minimizePicture.Set(image);
    if (LoadPngResource(&image, kClosePng)) closePicture.Set(image);
    button(kMinimizeId, kMinimizeRect);
    button(kCloseId, kCloseRect);
    progress->Create(window, kProgressRect.x, kProgressRect.y, kProgressRect.width,
                     kProgressRect.height);
    // The dialog font of the original window: 8 pt at 96 DPI.
    font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg");
    HWND statusWindow = CreateWindowExW(
        WS_EX_TRANSPARENT, L"STATIC", kDownloading, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT,
        kStatusRect.x, kStatusRect.y, kStatusRect.width, kStatusRect.height, window,
        reinterpret_cast<HMENU>(INT_PTR{kStatusId}), GetModuleHandleW(nullptr), nullptr);
    if (font != nullptr) SendMessageW(statusWindow, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    status->Attach(statusWindow);

    if (LoadPngResource(&image, kBackgroundPng)) {
        background.Set(image);
        // The window owns the region from here on.
        if (HRGN region = MakeWindowRegion(image)) SetWindowRgn(window, region, FALSE);
    }
    platform::ListenForCopyData(reinterpret_cast<std::int64_t>(window),
                                [&rules = rules](const platform::CopyDataMessage& message) {
                                    return rules.OnCopyData(message);
                                });
    // Without a browser engine the page stays empty; the dialog works on.
    page.Create(window, [this] { rules.OnPageLoaded(); });
    view = std::make_shared<DialogWindow>(*this, progress, status);
    rules.OnInitDialog(view);
    return window != nullptr;
}

void Win32MainDlg::Impl::EndDialog(int code) {
    result = code;
    owner.DestroyWindow();
}

void Win32MainDlg::Impl::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    background.Draw(dc, 0, 0, client.right, client.bottom);
    EndPaint(window, &paint);
}

void Win32MainDlg::Impl::DrawButton(const DRAWITEMSTRUCT& item) {
    const PictureBitmap& picture = item.CtlID == kCloseId ? closePicture : minimizePicture;
    // Over whatever lies behind the button: the background's own pixels.
    POINT origin{item.rcItem.left, item.rcItem.top};
    MapWindowPoints(item.hwndItem, window, &origin, 1);
    const int width = item.rcItem.right - item.rcItem.left;
    const int height = item.rcItem.bottom - item.rcItem.top;
    HDC dc = item.hDC;
    if (!background.empty()) {
        SaveDC(dc);
        SetViewportOrgEx(dc, -origin.x, -origin.y, nullptr);
        background.Draw(dc, 0, 0, kWidth, kHeight);
        RestoreDC(dc, -1);
    }
    picture.Draw(dc, 0, 0, width, height);
}

LRESULT Win32MainDlg::Impl::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_DRAWITEM:
            DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_CTLCOLORSTATIC:
            // The background picture shows through the status text.
            if (reinterpret_cast<HWND>(lParam) == GetDlgItem(window, kStatusId)) {
                HDC dc = reinterpret_cast<HDC>(wParam);
                SetTextColor(dc, RGB(0, 0, 0));
                SetBkMode(dc, TRANSPARENT);
                return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
            }
            break;
        case WM_NCHITTEST: {
            // The window has no caption: its own surface moves it.
            const LRESULT hit = DefWindowProcW(window, message, wParam, lParam);
            return hit == HTCLIENT ? HTCAPTION : hit;
        }
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kCloseId) {
                rules.OnClosePressed();
                return 0;
            }
            if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kMinimizeId) {
                ShowWindow(window, SW_MINIMIZE);
                return 0;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(kIdCancel);
                return 0;
            }
            break;
        case WM_CLOSE:
            // The system's close request is the cancel command: no check.
            EndDialog(kIdCancel);
            return 0;
        case kBrowserCloseHost:
            owner.DestroyWindow();
            return 0;
        case WM_DESTROY:
            page.Close();
            status->Detach();
            if (view) view->Forget();
            break;
        case WM_NCDESTROY:
            window = nullptr;
            // Wakes the message loop, which ends with the window.
            PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK Win32MainDlg::Impl::WindowProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Impl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

Win32MainDlg::Win32MainDlg(LauncherDialog& rules, LoginBridge& bridge)
    : impl_(std::make_unique<Impl>(*this, rules, bridge)) {}

Win32MainDlg::~Win32MainDlg() = default;

int Win32MainDlg::DoModal() {
    Impl& d = *impl_;
    if (!d.Create() || d.window == nullptr) return d.result;
    ShowWindow(d.window, SW_SHOW);
    UpdateWindow(d.window);
    MSG message;
    while (d.window != nullptr && GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Escape anywhere in the dialog is the cancel command.
        if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE && d.window != nullptr &&
            (message.hwnd == d.window || IsChild(d.window, message.hwnd))) {
            d.EndDialog(kIdCancel);
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return d.result;
}

bool Win32MainDlg::DestroyWindow() {
    if (impl_->window == nullptr) return false;
    return ::DestroyWindow(impl_->window) != FALSE;
}

HWND Win32MainDlg::window() const { return impl_->window; }
