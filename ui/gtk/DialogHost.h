// The main dialog as the page view's host window.
#pragma once

#include <memory>

#include "web/webkitgtk/HtmlViewHost.h"

class MainDlg;

std::unique_ptr<HtmlViewHost> MakeDialogHost(MainDlg& dialog);
