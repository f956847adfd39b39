// The status text beside the progress bar (control 1008): black text centred
// on the background's plate, changed by the package worker from its own
// thread.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <string>

#include "app/MainWindow.h"

class StatusLabel final : public StatusText {
public:
    StatusLabel();
    ~StatusLabel() override;
    StatusLabel(const StatusLabel&) = delete;
    StatusLabel& operator=(const StatusLabel&) = delete;

    // Null once the widget has been destroyed.
    GtkWidget* widget() const { return widget_; }

    // On the UI thread.
    void SetText(const std::wstring& text);
    // From any thread: waits for the UI thread to hide, set and show the text.
    void Replace(const std::wstring& text) override;

private:
    static void OnDestroy(GtkWidget* widget, gpointer self);
    std::atomic<GtkWidget*> widget_;
};
