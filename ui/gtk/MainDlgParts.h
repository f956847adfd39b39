// The window-system side of MainDlg, for the page view and the progress
// display. Only ui/ and web/ include this header.
#pragma once

#include <gtk/gtk.h>

#include "ui/MainDlg.h"

// The dialog's top-level window and the fixed container that holds its
// children at pixel positions.
GtkWindow* MainDlgWindow(MainDlg& dlg);
GtkFixed* MainDlgFixed(MainDlg& dlg);
