// The embedded page view and the page's bridge to the launcher.
#pragma once

class MainDlg;

class CBaseHtmlView {
public:
    // Creates the view in place of the dialog's page frame and starts loading
    // the launcher page. False when the view could not be made.
    bool CreateInDialog(MainDlg& dialog);
};
