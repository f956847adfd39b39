// The main dialog on Windows: a borderless 1280 x 725 window shaped by its
// background picture, holding two picture buttons, the progress bar, the
// status text and the page view; created, shaped, painted and driven on the
// UI thread; the rules in LauncherDialog decide what its events mean.
#include "ui/MainDlg.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/DialogLayout.h"
#include "app/LauncherDialog.h"
#include "log/Log.h"
#include "platform/CopyData.h"
#include "ui/AlphaRuns.h"
#include "ui/DialogWindow.h"
#include "ui/PngImage.h"
#include "ui/win32/PicButton.h"
#include "ui/win32/Progress.h"
#include "ui/win32/StatusLabel.h"
#include "util/Resources.h"
#include "util/Text.h"
#include "web/win32/BaseHtmlView.h"

namespace {

using namespace dialog_layout;

constexpr unsigned kTemplateId = 133;
// Posted to the dialog to bring it forward once its messages run.
constexpr UINT kBringForward = WM_APP + 41;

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

// The status text's font: the dialog's face at a fixed pixel height, since
// the window and its plate keep their pixels at every screen resolution
// (the dialog's own font grows with it). Null without a dialog font.
HFONT MakeStatusFont(HWND dialog) {
    auto* dialogFont = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    LOGFONTW font{};
    if (dialogFont == nullptr || GetObjectW(dialogFont, sizeof font, &font) == 0) return nullptr;
    font.lfHeight = -kStatusTextPixels;
    font.lfWidth = 0;
    return CreateFontIndirectW(&font);
}

}  // namespace

struct MainDlg::Impl {
    Impl(MainDlg& dialog, LauncherDialog& dialogRules, LoginBridge& bridge)
        : owner(dialog), rules(dialogRules), m_webView(bridge) {}
    ~Impl();

    bool Create();
    void OnInitDialog();
    void PlaceWindow();
    void EndDialog(int code);
    void BringForward();
    void Paint();
    void DrawButton(const DRAWITEMSTRUCT& item);
    // A message's result for the dialog manager.
    INT_PTR Answer(LRESULT value);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    MainDlg& owner;
    LauncherDialog& rules;
    HWND window = nullptr;
    HICON icon = nullptr;
    HFONT statusFont = nullptr;
    int result = kIdCancel;
    PictureBitmap background;
    CPicButton m_btnMinimize;
    CPicButton m_btnClose;
    DialogPieces<StatusLabel, CProgress> pieces;
    CProgress& m_progress = *pieces.bar;
    StatusLabel& m_status = *pieces.status;
    CBaseHtmlView m_webView;
};

MainDlg::Impl::~Impl() {
    pieces.Forget();
    m_webView.Close();
    if (window != nullptr) ::DestroyWindow(window);
    if (icon != nullptr) DestroyIcon(icon);
    if (statusFont != nullptr) DeleteObject(statusFont);
}

bool MainDlg::Impl::Create() {
    CProgress::RegisterWindowClass();
    // Modeless, so that DoModal runs the loop and the rules may end it.
    CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kTemplateId), nullptr,
                       DialogProc, reinterpret_cast<LPARAM>(this));
    if (window == nullptr) {
        LOGI("main window could not be created: " << GetLastError());
        return false;
    }
    return true;
}

// Centred on the primary screen where it fits; otherwise it keeps the edge
// the template gave it.
void MainDlg::Impl::PlaceWindow() {
    RECT current{};
    GetWindowRect(window, &current);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const int left = CentredEdge(screenWidth, kWidth, current.left);
    const int top = CentredEdge(screenHeight, kHeight, current.top);
    MoveWindow(window, left, top, kWidth, kHeight, TRUE);
}

void MainDlg::Impl::OnInitDialog() {
    icon = MakeIcon();
    if (icon != nullptr) {
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    // The single-instance test of a later start looks for exactly this title.
    SetWindowTextW(window, LoadAppString(kTitleId).c_str());

    // The picture buttons draw their own faces.
    const auto placeButton = [this](int id, const Rect& rect) {
        HWND button = GetDlgItem(window, id);
        if (button == nullptr) return;
        SetWindowLongPtrW(button, GWL_STYLE, GetWindowLongPtrW(button, GWL_STYLE) | BS_OWNERDRAW);
        SetWindowPos(button, nullptr, rect.x, rect.y, rect.width, rect.height,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    };
    PngImage image;
    // A missing or undecodable picture leaves that button without one.
    if (LoadPngResource(&image, kMinimizePng)) m_btnMinimize.m_image.Set(image);
    placeButton(kMinimizeId, kMinimizeRect);
    if (LoadPngResource(&image, kClosePng)) m_btnClose.m_image.Set(image);
    placeButton(kCloseId, kCloseRect);
    if (HWND bar = GetDlgItem(window, kProgressId)) {
        m_progress.Attach(bar);
        MoveWindow(bar, kProgressRect.x, kProgressRect.y, kProgressRect.width, kProgressRect.height,
                   TRUE);
    }
    // The status text is centred on the background's plate.
    if (HWND text = GetDlgItem(window, kStatusId)) {
        SetWindowLongPtrW(
            text, GWL_STYLE,
            (GetWindowLongPtrW(text, GWL_STYLE) & ~SS_TYPEMASK) | SS_CENTER | SS_CENTERIMAGE);
        statusFont = MakeStatusFont(window);
        if (statusFont != nullptr) {
            SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(statusFont), FALSE);
        }
        SetWindowPos(text, nullptr, kStatusPlate.x, kStatusPlate.y, kStatusPlate.width,
                     kStatusPlate.height, SWP_NOZORDER | SWP_NOACTIVATE);
        m_status.Attach(text);
    }

    PngImage backgroundImage;
    HRGN region = nullptr;
    if (LoadPngResource(&backgroundImage, kBackgroundPng)) {
        background.Set(backgroundImage);
        region = MakeWindowRegion(backgroundImage);
    }
    PlaceWindow();
    // The window owns the region from here on.
    if (region != nullptr) SetWindowRgn(window, region, TRUE);

    platform::ListenForCopyData(reinterpret_cast<std::int64_t>(window),
                                [&rules = rules](const platform::CopyDataMessage& message) {
                                    return rules.OnCopyData(message);
                                });
    // The page takes the place the template marks for it; without the mark
    // there is no page. Without a browser engine the page stays empty; the
    // dialog works on.
    if (HWND frame = GetDlgItem(window, kPageFrameId)) {
        ::DestroyWindow(frame);
        m_webView.Create(window);
    }
    rules.OnInitDialog(pieces.Open(owner));
}

void MainDlg::Impl::EndDialog(int code) {
    result = code;
    owner.DestroyWindow();
}

void MainDlg::Impl::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    background.Draw(dc, 0, 0, client.right, client.bottom);
    EndPaint(window, &paint);
}

void MainDlg::Impl::DrawButton(const DRAWITEMSTRUCT& item) {
    const PictureBitmap& picture = (item.CtlID == kCloseId ? m_btnClose : m_btnMinimize).m_image;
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

INT_PTR MainDlg::Impl::Answer(LRESULT value) {
    SetWindowLongPtrW(window, DWLP_MSGRESULT, value);
    return TRUE;
}

INT_PTR MainDlg::Impl::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return Answer(1);  // the painting covers the whole window
        case WM_PAINT:
            Paint();
            return TRUE;
        case WM_DRAWITEM:
            DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_CTLCOLORSTATIC:
            // The background picture shows through the status text.
            if (reinterpret_cast<HWND>(lParam) == GetDlgItem(window, kStatusId)) {
                HDC dc = reinterpret_cast<HDC>(wParam);
                SetTextColor(dc, RGB(0, 0, 0));
                SetBkMode(dc, TRANSPARENT);
                return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
            }
            return FALSE;
        case WM_NCHITTEST: {
            // The window has no caption: its own surface moves it.
            const LRESULT hit = DefWindowProcW(window, message, wParam, lParam);
            return Answer(hit == HTCLIENT ? HTCAPTION : hit);
        }
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kCloseId) {
                rules.OnClosePressed();
            } else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kMinimizeId) {
                ShowWindow(window, SW_MINIMIZE);
            } else if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(kIdCancel);
            }
            // IDOK, the Enter key, does nothing.
            return TRUE;
        case WM_CLOSE:
            // The system's close request is the cancel command: no check.
            EndDialog(kIdCancel);
            return TRUE;
        case kBrowserCloseHost:
            owner.DestroyWindow();
            return TRUE;
        case kBringForward:
            BringForward();
            return TRUE;
        case WM_DESTROY:
            m_webView.Close();
            m_status.Detach();
            pieces.Forget();
            return FALSE;
        case WM_NCDESTROY:
            window = nullptr;
            // Wakes the message loop, which ends with the window.
            PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
            return FALSE;
        default:
            return FALSE;
    }
}

INT_PTR CALLBACK MainDlg::Impl::DialogProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<Impl*>(lParam);
        self->window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        self->OnInitDialog();
        return TRUE;
    }
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || self->window != window) return FALSE;
    return self->Handle(message, wParam, lParam);
}

MainDlg::MainDlg(LauncherDialog& rules, LoginBridge& bridge)
    : impl_(std::make_unique<Impl>(*this, rules, bridge)) {}

MainDlg::~MainDlg() = default;

int MainDlg::DoModal() {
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
        // The page's keys go to the browser control first.
        if (d.m_webView.TranslateAccelerator(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return d.result;
}

void MainDlg::Impl::BringForward() {
    if (window == nullptr) return;
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    if (!m_webView.TakeFocus()) SetFocus(window);
}

void MainDlg::SetTopmost(bool topmost) {
    if (impl_->window == nullptr) return;
    SetWindowPos(impl_->window, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void MainDlg::BringForward() {
    if (impl_->window != nullptr) PostMessageW(impl_->window, kBringForward, 0, 0);
}

bool MainDlg::DestroyWindow() {
    if (impl_->window == nullptr) return false;
    impl_->rules.OnWindowClosing();
    return ::DestroyWindow(impl_->window) != FALSE;
}

std::int64_t MainDlg::NativeHandle() const { return reinterpret_cast<std::int64_t>(impl_->window); }
