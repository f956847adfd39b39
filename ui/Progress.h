// The download progress bar (control 1006): two flat fills, track and done
// part.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>

#include "ui/ProgressFill.h"

// The bar's state is set from any thread; its widget lives on the UI thread
// and may be gone before the threads that feed it end.
class CProgress {
public:
    CProgress();
    ~CProgress();
    CProgress(const CProgress&) = delete;
    CProgress& operator=(const CProgress&) = delete;

    // The drawing widget; null once it has been destroyed.
    GtkWidget* widget() const { return widget_; }

    void SetRange32(std::int32_t minimum, std::int32_t maximum);
    void SetPos(std::int32_t position);
    // Repaints the bar now, from any thread (waits for the UI thread).
    void Redraw();

    std::int32_t minimum() const { return minimum_; }
    std::int32_t maximum() const { return maximum_; }
    std::int32_t position() const { return position_; }

private:
    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
    static void OnDestroy(GtkWidget* widget, gpointer self);

    std::atomic<GtkWidget*> widget_{nullptr};
    std::atomic<std::int32_t> minimum_{0};
    std::atomic<std::int32_t> maximum_{100};
    std::atomic<std::int32_t> position_{0};
};
