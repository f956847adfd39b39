// The main dialog as the page view's host window.
#include "ui/gtk/DialogHost.h"

#include "app/LauncherDialog.h"
#include "ui/gtk/MainDlgParts.h"

namespace {

class DialogHost final : public HtmlViewHost {
public:
    explicit DialogHost(MainDlg& dialog) : dialog_(dialog) {}
    GtkFixed* Container() override { return MainDlgFixed(dialog_); }
    // The page has loaded: what that means for the window is the rules' call.
    void BringForward() override { dialog_.Rules().OnPageLoaded(); }
    bool DestroyWindow() override { return dialog_.DestroyWindow(); }
    std::int64_t NativeHandle() override { return dialog_.NativeHandle(); }

private:
    MainDlg& dialog_;
};

}  // namespace

std::unique_ptr<HtmlViewHost> MakeDialogHost(MainDlg& dialog) {
    return std::make_unique<DialogHost>(dialog);
}
