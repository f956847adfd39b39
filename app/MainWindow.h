// The window interface: the main window as the launcher's rules see it, and
// the two parts of it the package worker is given. A platform's front
// implements it (a GTK window on Linux, a Win32 dialog on Windows); the rules
// in LauncherDialog, the package worker and the progress feed talk only to it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// What the worker shows the player. The window's implementation marshals each
// call to the UI thread and waits for it.
class StatusText {
public:
    virtual ~StatusText() = default;
    // Hides the status text, sets `text`, shows it again.
    virtual void Replace(const std::wstring& text) = 0;
};

// A warning box with no owner window; Show blocks until the player closes it.
class WarningBox {
public:
    virtual ~WarningBox() = default;
    virtual void Show(const std::wstring& caption, const std::wstring& text) = 0;
};

class MainWindow : public StatusText, public WarningBox {
public:
    ~MainWindow() override = default;

    // The status text beside the progress bar. From any thread: waits for the
    // UI thread to hide the text, set it and show it again.
    //   void Replace(const std::wstring& text);         (StatusText)

    // A warning box with no owner window. On the UI thread it returns at
    // once and leaves the window working; from another thread it waits until
    // the player has closed it.
    //   void Show(const std::wstring& caption, const std::wstring& text);   (WarningBox)

    // The progress bar's range and position. From any thread; SetProgressPos
    // repaints the bar and waits for the UI thread to do so.
    virtual void SetProgressRange(std::int32_t minimum, std::int32_t maximum) = 0;
    virtual void SetProgressPos(std::int32_t position) = 0;

    // The calls below come on the UI thread only, while the window exists.

    // Keeps the window above other programs' windows, or no longer.
    virtual void SetTopmost(bool topmost) = 0;
    // Shows the window normally (restoring it when minimised), raises it above
    // other windows and gives the keyboard to its page (to the window when it
    // has none), also when called while the window is being made.
    virtual void BringForward() = 0;
    // Destroys the window, which ends the dialog. True when it was destroyed.
    virtual bool Destroy() = 0;
    // The window's handle as other processes know it (0 when it has none).
    virtual std::int64_t NativeHandle() const = 0;
    // Sends a copy-data message to another process's window `target`; works
    // after Destroy too (the close notification follows the window's end).
    virtual bool SendCopyData(std::int64_t target, std::int64_t wParam, std::int64_t dwData,
                              std::span<const unsigned char> data) = 0;
};
