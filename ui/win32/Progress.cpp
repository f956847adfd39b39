// The progress bar's window and painting.
#include "ui/win32/Progress.h"

#include "platform/UiThread.h"

namespace {

void Fill(HDC dc, const RECT& rect, const BarColour& colour) {
    HBRUSH brush = CreateSolidBrush(RGB(colour.r, colour.g, colour.b));
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

}  // namespace

void CProgress::RegisterWindowClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassExW(&windowClass);  // the class may exist from an earlier dialog
}

void CProgress::Attach(HWND window) {
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    window_ = window;
}

void CProgress::Redraw() {
    platform::RunOnUiThread([this] {
        if (HWND window = window_.load()) {
            InvalidateRect(window, nullptr, FALSE);
            UpdateWindow(window);
        }
    });
}

void CProgress::Paint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    Fill(dc, client, kProgressTrackColour);
    const int filled = FillWidth(client.right);
    if (filled > 0) {
        RECT done = client;
        done.right = filled;
        Fill(dc, done, kProgressDoneColour);
    }
    EndPaint(window, &paint);
}

LRESULT CALLBACK CProgress::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* bar = reinterpret_cast<CProgress*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_PAINT:
            if (bar != nullptr) {
                bar->Paint(window);
                return 0;
            }
            break;
        case WM_ERASEBKGND:
            return 1;  // the painting covers the whole client area
        case WM_NCDESTROY:
            if (bar != nullptr) bar->window_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
