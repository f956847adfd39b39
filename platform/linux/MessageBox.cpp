// Warning boxes as parentless, modal GTK message dialogs centred on screen.
#include "platform/MessageBox.h"

#include <gtk/gtk.h>

#include "platform/CodePage.h"
#include "platform/UiThread.h"

namespace platform {

void ShowWarningBox(const std::wstring& caption, const std::wstring& text) {
    const std::string title = WideToUtf8(caption).value_or("");
    const std::string body = WideToUtf8(text).value_or("");
    RunOnUiThread([&] {
        GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                                   GTK_BUTTONS_OK, "%s", body.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
    });
}

}  // namespace platform
