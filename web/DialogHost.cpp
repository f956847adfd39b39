// The main dialog as the page view's host window.
#include "ui/MainDlgParts.h"
#include "web/BaseHtmlView.h"
#include "web/HtmlViewHost.h"

namespace {

// Lets the page view live in the main dialog: each request of the view is passed on to the dialog,
// which is borrowed and must outlive this adapter, while CreateInDialog gives the adapter itself
// to CreateInHost.
class DialogHost final : public HtmlViewHost {
public:
    explicit DialogHost(MainDlg& dialog) : dialog_(dialog) {}
    GtkFixed* Container() override { return MainDlgFixed(dialog_); }
    void BringForward() override { BringMainDlgForward(dialog_); }
    bool DestroyWindow() override { return dialog_.DestroyWindow(); }
    std::int64_t NativeHandle() override { return dialog_.NativeHandle(); }

private:
    MainDlg& dialog_;
};

}  // namespace

bool CBaseHtmlView::CreateInDialog(MainDlg& dialog) {
    return CreateInHost(std::make_unique<DialogHost>(dialog));
}
