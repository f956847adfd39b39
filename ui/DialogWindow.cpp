// The main window's shared half: what every front's dialog does alike.
#include "ui/DialogWindow.h"

#include "platform/CopyData.h"
#include "platform/MessageBox.h"

// The dialog is held by plain pointer and not owned, so it has to call Forget before it goes. The
// status text and the bar are shared, and stay valid for as long as this object does.
DialogWindow::DialogWindow(DialogBackend& dialog, std::shared_ptr<StatusText> status,
                           std::shared_ptr<ProgressState> bar)
    : dialog_(&dialog), status_(std::move(status)), bar_(std::move(bar)) {}

void DialogWindow::Replace(const std::wstring& text) { status_->Replace(text); }

void DialogWindow::Show(const std::wstring& caption, const std::wstring& text) {
    platform::ShowWarningBox(caption, text);
}

// Stores the range without asking for a repaint; SetProgressPos does ask for one.
void DialogWindow::SetProgressRange(std::int32_t minimum, std::int32_t maximum) {
    bar_->SetRange32(minimum, maximum);
}

void DialogWindow::SetProgressPos(std::int32_t position) {
    // The position is stored before the repaint, so that the repaint finds the new value.
    bar_->SetPos(position);
    bar_->Redraw();
}

void DialogWindow::SetTopmost(bool topmost) {
    if (dialog_ != nullptr) dialog_->SetTopmost(topmost);
}

void DialogWindow::BringForward() {
    if (dialog_ != nullptr) dialog_->BringForward();
}

// False once the dialog has called Forget, as well as when the dialog reports that nothing was
// destroyed.
bool DialogWindow::Destroy() { return dialog_ != nullptr && dialog_->DestroyWindow(); }

std::int64_t DialogWindow::NativeHandle() const {
    return dialog_ != nullptr ? dialog_->NativeHandle() : 0;
}

bool DialogWindow::SendCopyData(std::int64_t target, std::int64_t wParam, std::int64_t dwData,
                                std::span<const unsigned char> data) {
    return platform::SendCopyData(target, wParam, dwData, data);
}
