// Warning boxes as parentless, non-modal GTK message dialogs centred on
// screen; a caller off the UI thread waits for the box's response.
#include "platform/MessageBox.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/CodePage.h"
#include "platform/UiThread.h"

namespace platform {
namespace {

struct Closed {
    std::mutex mutex;
    std::condition_variable cv;
    bool closed = false;
};

void OnResponse(GtkDialog* dialog, gint, gpointer data) {
    // A copy: destroying the dialog releases the handler's own reference.
    const std::shared_ptr<Closed> state = *static_cast<std::shared_ptr<Closed>*>(data);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    std::lock_guard<std::mutex> lock(state->mutex);
    state->closed = true;
    state->cv.notify_all();
}

void FreeState(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Closed>*>(data); }

// The caller's `closed`, run when the box goes.
void RunClosed(GtkWidget*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }
void FreeClosed(gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }

void WhenGone(GtkWidget* dialog, std::function<void()> closed) {
    if (!closed) return;
    g_signal_connect_data(dialog, "destroy", G_CALLBACK(RunClosed),
                          new std::function<void()>(std::move(closed)), FreeClosed,
                          GConnectFlags{});
}

// GTK's message dialogs no longer show an icon of their own, and a window
// manager cuts a title wider than the dialog ("来自网页的消息" under openbox).
// So the box gets the theme's warning icon beside its text, and at least the
// width its title needs: the title in bold, with room for the window
// manager's icon and buttons.
void DressWarningDialog(GtkWidget* dialog, const std::string& title) {
    GtkWidget* text = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    GtkWidget* row = gtk_widget_get_parent(text);
    if (GTK_IS_BOX(row)) {
        GtkWidget* image = gtk_image_new_from_icon_name("dialog-warning", GTK_ICON_SIZE_DIALOG);
        gtk_widget_set_valign(image, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
        gtk_box_reorder_child(GTK_BOX(row), image, 0);
        gtk_widget_show(image);
    }
    constexpr int kWindowManagerRoom = 160;
    constexpr int kLeastWidth = 300;
    PangoLayout* layout = gtk_widget_create_pango_layout(dialog, title.c_str());
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
    gtk_widget_set_size_request(dialog, std::max(kLeastWidth, width * 5 / 4 + kWindowManagerRoom),
                                -1);
}

// Boxes shown from the UI thread, by title and text. The UI thread does not
// wait for them, so without this every click on a refused close would stack
// one more box; touched on the UI thread only.
std::map<std::string, GtkWidget*>& UiThreadBoxes() {
    static auto* boxes = new std::map<std::string, GtkWidget*>;  // never destroyed: see main()
    return *boxes;
}

void ForgetUiThreadBox(GtkWidget*, gpointer key) {
    auto* name = static_cast<std::string*>(key);
    UiThreadBoxes().erase(*name);
    delete name;
}

}  // namespace

void ShowWarningBox(const std::wstring& caption, const std::wstring& text) {
    ShowWarningBox(caption, text, nullptr);
}

void ShowWarningBox(const std::wstring& caption, const std::wstring& text,
                    std::function<void()> closed) {
    const std::string title = WideToUtf8(caption).value_or("");
    const std::string body = WideToUtf8(text).value_or("");
    const auto state = std::make_shared<Closed>();
    const bool onUiThread = IsUiThread();
    RunOnUiThread([&] {
        const std::string key = title + '\n' + body;
        if (onUiThread) {
            const auto open = UiThreadBoxes().find(key);
            if (open != UiThreadBoxes().end()) {
                gtk_window_present(GTK_WINDOW(open->second));
                WhenGone(open->second, std::move(closed));
                return;
            }
        }
        GtkWidget* dialog =
            gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                   GTK_BUTTONS_OK, "%s", body.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        DressWarningDialog(dialog, title);
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        g_signal_connect_data(dialog, "response", G_CALLBACK(OnResponse),
                              new std::shared_ptr<Closed>(state), FreeState, GConnectFlags{});
        if (onUiThread) {
            UiThreadBoxes()[key] = dialog;
            g_signal_connect(dialog, "destroy", G_CALLBACK(ForgetUiThreadBox),
                             new std::string(key));
            WhenGone(dialog, std::move(closed));
        }
        gtk_widget_show_all(dialog);
    });
    if (onUiThread) return;
    std::unique_lock<std::mutex> lock(state->mutex);
    state->cv.wait(lock, [&] { return state->closed; });
    lock.unlock();
    if (closed) closed();
}

void ShowWarningBoxAndWait(const std::wstring& caption, const std::wstring& text) {
    const std::string title = WideToUtf8(caption).value_or("");
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GtkDialogFlags{}, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s",
                               WideToUtf8(text).value_or("").c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    DressWarningDialog(dialog, title);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace platform
