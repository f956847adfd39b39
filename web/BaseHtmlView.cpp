// Placeholder: filled in with the WebKit view.
#include "web/BaseHtmlView.h"

bool CBaseHtmlView::CreateInDialog(MainDlg&) { return false; }
