// The main window as the rules see it (MainWindow), the same on every front:
// the status text, the bar, the warning box and copy-data go to the shared
// pieces and the platform seam; a front's dialog supplies only what differs,
// bring-forward, destroy and its native handle (DialogBackend).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "app/MainWindow.h"
#include "ui/ProgressFill.h"

// What a front's dialog does itself. Called on the UI thread while the
// dialog exists.
class DialogBackend {
public:
    virtual ~DialogBackend() = default;
    // MainWindow's SetTopmost and BringForward.
    virtual void SetTopmost(bool topmost) = 0;
    virtual void BringForward() = 0;
    // Destroys the window, which ends the dialog. True when it was destroyed.
    virtual bool DestroyWindow() = 0;
    // The window's handle as other processes know it (0 when it has none).
    virtual std::int64_t NativeHandle() const = 0;
};

// The dialog as the rules and the worker threads see it. The threads may
// outlive the dialog: the bar and the text go with their windows, and the
// window calls, made on the UI thread while the dialog exists, find it gone
// once the dialog has called Forget.
class DialogWindow final : public MainWindow {
public:
    DialogWindow(DialogBackend& dialog, std::shared_ptr<StatusText> status,
                 std::shared_ptr<ProgressState> bar);

    // The dialog is going (UI thread): later window calls do nothing.
    void Forget() { dialog_ = nullptr; }

    void Replace(const std::wstring& text) override;
    void Show(const std::wstring& caption, const std::wstring& text) override;
    void SetProgressRange(std::int32_t minimum, std::int32_t maximum) override;
    void SetProgressPos(std::int32_t position) override;
    void SetTopmost(bool topmost) override;
    void BringForward() override;
    bool Destroy() override;
    std::int64_t NativeHandle() const override;
    bool SendCopyData(std::int64_t target, std::int64_t wParam, std::int64_t dwData,
                      std::span<const unsigned char> data) override;

private:
    DialogBackend* dialog_;  // UI thread only
    std::shared_ptr<StatusText> status_;
    std::shared_ptr<ProgressState> bar_;
};

// What a front's dialog keeps of the shared half: its status text and bar,
// shared with the threads the rules start (they may outlive the dialog), and
// the window the rules get.
template <class Status, class Bar>
struct DialogPieces {
    std::shared_ptr<Status> status = std::make_shared<Status>();
    std::shared_ptr<Bar> bar = std::make_shared<Bar>();
    std::shared_ptr<DialogWindow> window;

    // The rules' window for `dialog`, once its controls exist.
    std::shared_ptr<DialogWindow> Open(DialogBackend& dialog) {
        window = std::make_shared<DialogWindow>(dialog, status, bar);
        return window;
    }
    // The dialog is going.
    void Forget() {
        if (window) window->Forget();
    }
};
