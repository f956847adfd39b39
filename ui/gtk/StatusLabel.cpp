// The status text: a GtkLabel styled black, with no background of its own.
#include "ui/gtk/StatusLabel.h"

#include "platform/UiThread.h"
#include "util/Text.h"

namespace {

// The dialog template's font: 8 pt at 96 DPI.
constexpr char kStatusCss[] = "label { color: #000000; font-size: 8pt; }";

std::string ToUtf8(const std::wstring& text) { return WideToUtf8(text.c_str()).value_or(""); }

}  // namespace

StatusLabel::StatusLabel() : widget_(gtk_label_new(nullptr)) {
    GtkWidget* label = widget_;
    gtk_label_set_xalign(GTK_LABEL(label), 0.5f);
    gtk_label_set_yalign(GTK_LABEL(label), 0.5f);
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kStatusCss, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(label), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    g_signal_connect(label, "destroy", G_CALLBACK(OnDestroy), this);
}

StatusLabel::~StatusLabel() {
    // Normally the window, and the label with it, went first.
    if (GtkWidget* label = widget_.load()) {
        g_signal_handlers_disconnect_by_data(label, this);
    }
}

void StatusLabel::SetText(const std::wstring& text) {
    if (GtkWidget* label = widget_.load()) {
        gtk_label_set_text(GTK_LABEL(label), ToUtf8(text).c_str());
    }
}

void StatusLabel::Replace(const std::wstring& text) {
    const std::string utf8 = ToUtf8(text);
    platform::RunOnUiThread([&] {
        if (GtkWidget* label = widget_.load()) {
            gtk_widget_hide(label);
            gtk_label_set_text(GTK_LABEL(label), utf8.c_str());
            gtk_widget_show(label);
        }
    });
}

void StatusLabel::OnDestroy(GtkWidget*, gpointer self) {
    static_cast<StatusLabel*>(self)->widget_ = nullptr;
}
