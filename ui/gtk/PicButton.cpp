// Picture buttons: a GtkButton whose own drawing is replaced by its picture.
#include "ui/gtk/PicButton.h"

cairo_surface_t* CreateImageSurface(PngImage& image) {
    if (image.empty()) {
        return nullptr;
    }
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(image.pixels.data()),
        image.hasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, image.width, image.height,
        image.width * 4);
}

CPicButton::CPicButton() : widget_(gtk_button_new()) {
    g_object_ref_sink(widget_);
    // The dialog's Enter key does nothing, so the button never takes the focus.
    gtk_widget_set_can_focus(widget_, FALSE);
    g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
}

CPicButton::~CPicButton() {
    g_signal_handlers_disconnect_by_data(widget_, this);
    g_object_unref(widget_);
    if (surface_ != nullptr) {
        cairo_surface_destroy(surface_);
    }
}

void CPicButton::Update() {
    if (surface_ != nullptr) {
        cairo_surface_destroy(surface_);
    }
    surface_ = CreateImageSurface(m_image);
    gtk_widget_queue_draw(widget_);
}

gboolean CPicButton::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
    const auto* button = static_cast<const CPicButton*>(self);
    if (button->surface_ != nullptr) {
        cairo_set_source_surface(cr, button->surface_, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_paint(cr);
    }
    // Returning TRUE keeps the button's own frame and label from drawing.
    return TRUE;
}
