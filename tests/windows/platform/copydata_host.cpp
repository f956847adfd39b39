// A host window in a process of its own: titled as asked, optionally
// minimized, listening for copy-data messages through the seam. Usage:
//   copydata_host.exe <title> <folder> [iconic]
// Writes its window handle to <folder>\ready.txt once the window is up, and
// each message it receives to <folder>\message-<n>.bin as
// "<wParam> <dwData> <size>\n" followed by the bytes. Answers every message
// with kAnswer; a message with dwData kSlow is answered only after a pause
// longer than any sender waits. Writes <folder>\\topmost.txt when its window
// has been made topmost at some moment.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/CopyData.h"

namespace {

constexpr long kAnswer = 4242;
constexpr std::int64_t kSlow = 99;

std::wstring g_folder;

// Written under a temporary name and renamed, so a reader never sees half.
void WriteWhole(const std::wstring& name, const std::string& bytes) {
    const std::wstring temp = g_folder + L"\\" + name + L".part";
    FILE* out = _wfopen(temp.c_str(), L"wb");
    if (out == nullptr) return;
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    MoveFileExW(temp.c_str(), (g_folder + L"\\" + name).c_str(), MOVEFILE_REPLACE_EXISTING);
}

long OnMessage(const platform::CopyDataMessage& message) {
    static int count = 0;
    if (message.dwData == kSlow) Sleep(4000);
    std::string record = std::to_string(message.wParam) + " " + std::to_string(message.dwData) +
                         " " + std::to_string(message.data.size()) + "\n";
    record.append(message.data.begin(), message.data.end());
    WriteWhole(L"message-" + std::to_wstring(++count) + L".bin", record);
    return kAnswer;
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    if (message == WM_WINDOWPOSCHANGED && (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
        WriteWhole(L"topmost.txt", "1");
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    g_folder = argv[2];
    const bool iconic = argc > 3 && std::wstring(argv[3]) == L"iconic";

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = HostProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KrnTestHost";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, argv[1], WS_OVERLAPPEDWINDOW, 100,
                                  100, 320, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) return 3;
    platform::ListenForCopyData(reinterpret_cast<INT_PTR>(window), OnMessage);
    ShowWindow(window, iconic ? SW_SHOWMINNOACTIVE : SW_SHOWNORMAL);
    WriteWhole(L"ready.txt", std::to_string(reinterpret_cast<INT_PTR>(window)));

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
