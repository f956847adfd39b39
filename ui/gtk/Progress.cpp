// The progress bar's painting.
#include "ui/gtk/Progress.h"

#include "platform/UiThread.h"

namespace {

void FillRect(cairo_t* cr, const BarColour& colour, int width, int height) {
    cairo_set_source_rgb(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
}

}  // namespace

CProgress::CProgress() : widget_(gtk_drawing_area_new()) {
    g_signal_connect(widget_.load(), "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(widget_.load(), "destroy", G_CALLBACK(OnDestroy), this);
}

CProgress::~CProgress() {
    // Normally the window, and the widget with it, went first.
    if (GtkWidget* widget = widget_.load()) {
        g_signal_handlers_disconnect_by_data(widget, this);
    }
}

void CProgress::Redraw() {
    platform::RunOnUiThread([this] {
        if (GtkWidget* widget = widget_.load()) {
            gtk_widget_queue_draw(widget);
        }
    });
}

gboolean CProgress::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
    const auto* bar = static_cast<const CProgress*>(self);
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    FillRect(cr, kProgressTrackColour, width, height);
    const int filled = bar->FillWidth(width);
    if (filled > 0) {
        FillRect(cr, kProgressDoneColour, filled, height);
    }
    return TRUE;
}

void CProgress::OnDestroy(GtkWidget*, gpointer self) {
    static_cast<CProgress*>(self)->widget_ = nullptr;
}
