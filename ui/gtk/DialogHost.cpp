// The main dialog as the page view's host window.
#include "ui/gtk/DialogHost.h"

#include "ui/gtk/MainDlgParts.h"

namespace {

// Holds a reference to the dialog and not a share in it, so the dialog must outlive this host.
class DialogHost final : public HtmlViewHost {
public:
    explicit DialogHost(MainDlg& dialog) : dialog_(dialog) {}
    // Looked up on each call, so it turns null once the dialog's window has been destroyed.
    GtkFixed* Container() override { return MainDlgFixed(dialog_); }
    bool DestroyWindow() override { return dialog_.DestroyWindow(); }
    std::int64_t NativeHandle() override { return dialog_.NativeHandle(); }

private:
    MainDlg& dialog_;
};

}  // namespace

std::unique_ptr<HtmlViewHost> MakeDialogHost(MainDlg& dialog) {
    return std::make_unique<DialogHost>(dialog);
}
