// Warning boxes as parentless, non-modal GTK message dialogs centred on
// screen; a caller off the UI thread waits for the box's response.
#include "platform/MessageBox.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/CodePage.h"
#include "platform/UiThread.h"

namespace platform {
namespace {

// Shared by the waiting caller and the signal handler through shared_ptr, so it lasts until both
// are done with it, also when the caller does not wait.
struct Closed {
    std::mutex mutex;
    std::condition_variable cv;
    bool closed = false;
};

void OnResponse(GtkDialog* dialog, gint, gpointer data) {
    gtk_widget_destroy(GTK_WIDGET(dialog));
    auto& state = **static_cast<std::shared_ptr<Closed>*>(data);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.closed = true;
    }
    state.cv.notify_all();
}

// GLib calls this when it drops the handler's closure, which frees the handler's reference to the
// state.
void FreeState(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Closed>*>(data); }

}  // namespace

void ShowWarningBox(const std::wstring& caption, const std::wstring& text) {
    const std::string title = WideToUtf8(caption).value_or("");
    const std::string body = WideToUtf8(text).value_or("");
    const auto state = std::make_shared<Closed>();
    RunOnUiThread([&] {
        // The text goes in as an argument to "%s", so a percent sign in it is shown and not read
        // as a format.
        GtkWidget* dialog =
            gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                   GTK_BUTTONS_OK, "%s", body.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        g_signal_connect_data(dialog, "response", G_CALLBACK(OnResponse),
                              new std::shared_ptr<Closed>(state), FreeState, GConnectFlags{});
        gtk_widget_show_all(dialog);
    });
    // The response arrives through the UI thread's own loop, so waiting here on that thread would
    // never end.
    if (IsUiThread()) return;
    std::unique_lock<std::mutex> lock(state->mutex);
    // The predicate covers a box closed before the wait begins, and spurious wakeups.
    state->cv.wait(lock, [&] { return state->closed; });
}

}  // namespace platform
