// The download progress bar (control 1006): two flat fills, track and done
// part.
#pragma once

#include <gtk/gtk.h>

#include <atomic>

#include "ui/ProgressFill.h"

// The bar's state is set from any thread; its widget lives on the UI thread
// and may be gone before the threads that feed it end.
class CProgress : public ProgressState {
public:
    CProgress();
    ~CProgress() override;
    CProgress(const CProgress&) = delete;
    CProgress& operator=(const CProgress&) = delete;

    // The drawing widget; null once it has been destroyed.
    GtkWidget* widget() const { return widget_; }

    void Redraw() override;

private:
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static void OnDestroy(GtkWidget* widget, gpointer self);

    std::atomic<GtkWidget*> widget_{nullptr};
};
