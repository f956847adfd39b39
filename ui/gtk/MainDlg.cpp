// The main dialog: an undecorated GTK window shaped by its background
// picture, holding the picture buttons, the progress display, the status text
// and the page view at fixed pixel positions.
#include "ui/MainDlg.h"

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>

#include <memory>

#include "app/DialogLayout.h"
#include "app/LauncherDialog.h"
#include "platform/CopyData.h"
#include "ui/DialogWindow.h"
#include "ui/PngImage.h"
#include "ui/gtk/DialogHost.h"
#include "ui/gtk/MainDlgParts.h"
#include "ui/gtk/PicButton.h"
#include "ui/gtk/Progress.h"
#include "ui/gtk/StatusLabel.h"
#include "ui/gtk/WindowRegion.h"
#include "util/Resources.h"
#include "util/Text.h"
#include "web/webkitgtk/BaseHtmlView.h"

namespace {

using namespace dialog_layout;

// Buttons keep exactly their picture's size: no theme padding or minimum.
constexpr char kButtonCss[] =
    "button { min-width: 0; min-height: 0; padding: 0; border: 0; margin: 0; "
    "background: none; box-shadow: none; }";

// Styles this one widget and not its children, because the provider is added to the widget's own
// style context.
void AddCss(GtkWidget* widget, const char* css) {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context keeps its own reference to the provider; this gives up ours.
    g_object_unref(provider);
}

// Text that cannot be converted becomes an empty string.
std::string Utf8(const std::wstring& text) { return WideToUtf8(text.c_str()).value_or(""); }

// Decodes an icon resource. The caller owns the returned reference; null means that the resource
// is missing or could not be decoded.
GdkPixbuf* LoadIcon(unsigned id) {
    const auto bytes = AppResourceModule().FindFile(id, "ICON");
    if (!bytes) {
        return nullptr;
    }
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* icon = nullptr;
    if (gdk_pixbuf_loader_write(loader, bytes->data(), bytes->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        icon = gdk_pixbuf_loader_get_pixbuf(loader);
        if (icon != nullptr) {
            // The loader owns the pixbuf it hands out. Without a reference of our own the icon
            // would go with the loader below.
            g_object_ref(icon);
        }
    } else {
        // A loader has to be closed before its last reference is dropped, even after a failed
        // write.
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return icon;
}

// The primary screen's size.
void ScreenSize(int& width, int& height) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // A display may have no primary monitor; the first one stands in. With no monitor at all, both
    // sizes come out as 0.
    if (monitor == nullptr) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    GdkRectangle area{0, 0, 0, 0};
    if (monitor != nullptr) {
        gdk_monitor_get_geometry(monitor, &area);
    }
    width = area.width;
    height = area.height;
}

}  // namespace

// The GTK side of the dialog. The window and fixed pointers are valid from CreateControls until
// OnDestroy clears them, so code that may run later tests them for null first. The signal handlers
// receive this object as their self pointer, so it must stay at one address while the window
// exists.
struct MainDlg::Impl {
    Impl(MainDlg& dialog, LauncherDialog& dialogRules, LoginBridge& bridge)
        : owner(dialog), rules(dialogRules), m_webView(bridge) {}
    ~Impl() {
        // Forget comes first, so that a DialogWindow still held by a worker thread no longer
        // points at the dialog while the rest is torn down.
        pieces.Forget();
        if (window != nullptr) {
            // Still set only if nothing has destroyed the window yet. This goes straight to GTK,
            // so the rules' OnWindowClosing is not called as it is in DestroyWindow.
            gtk_widget_destroy(window);
        }
        if (m_pBackground != nullptr) {
            cairo_surface_destroy(m_pBackground);
        }
        if (m_hIcon != nullptr) {
            g_object_unref(m_hIcon);
        }
    }

    void OnInitDialog();
    void CreateControls();
    void PlaceWindow();
    void ApplyRegion();
    void EndDialog(int result);

    static gboolean OnEraseBackground(GtkWidget* widget, cairo_t* cr, gpointer self);
    static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean OnDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void OnDestroy(GtkWidget* widget, gpointer self);

    MainDlg& owner;
    LauncherDialog& rules;
    GtkWidget* window = nullptr;
    GtkWidget* fixed = nullptr;
    // DoModal returns this -1 if the window is already gone when the initialisation ends and no
    // EndDialog has set another code.
    int result = -1;
    // True while DoModal's main loop is to keep running; it tells OnDestroy whether there is a
    // loop to quit.
    bool running = false;

    GdkPixbuf* m_hIcon = nullptr;
    PngImage m_regionImage;
    CBaseHtmlView m_webView;
    CPicButton m_btnClose;
    CPicButton m_btnMinimize;
    // Must stay declared before m_progress and m_status: members are initialised in declaration
    // order, and those two take their pointers from here.
    DialogPieces<StatusLabel, CProgress> pieces;
    CProgress* const m_progress = pieces.bar.get();
    StatusLabel* const m_status = pieces.status.get();
    PngImage backgroundPixels;
    cairo_surface_t* m_pBackground = nullptr;
};

// Builds the widgets at their template positions and connects the signals. OnInitDialog then moves
// the buttons and the bar to their final places, while the status text stays where it is put here.
void MainDlg::Impl::CreateControls() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    // The background comes only from our own drawing, as from an erase handler.
    gtk_widget_set_app_paintable(window, TRUE);
    gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK);
    fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, kWidth, kHeight);
    gtk_container_add(GTK_CONTAINER(window), fixed);

    auto put = [this](GtkWidget* child, const Rect& rect) {
        gtk_widget_set_size_request(child, rect.width, rect.height);
        gtk_fixed_put(GTK_FIXED(fixed), child, rect.x, rect.y);
    };
    for (CPicButton* button : {&m_btnMinimize, &m_btnClose}) {
        AddCss(button->widget(), kButtonCss);
    }
    put(m_btnMinimize.widget(), kMinimizeTemplate);
    put(m_btnClose.widget(), kCloseTemplate);
    put(m_progress->widget(), kProgressTemplate);
    put(m_status->widget(), kStatusPlate);
    m_status->SetText(kDownloadingText);

    g_signal_connect(window, "draw", G_CALLBACK(OnEraseBackground), this);
    g_signal_connect(window, "button-press-event", G_CALLBACK(OnButtonPress), this);
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(window, "delete-event", G_CALLBACK(OnDeleteEvent), this);
    g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), this);
    // The swapped form passes the window as the first argument, which is what gtk_window_iconify
    // expects, instead of the button.
    g_signal_connect_swapped(m_btnMinimize.widget(), "clicked", G_CALLBACK(gtk_window_iconify),
                             window);
    // The close button asks the rules, which decide what follows. Escape and the system's close
    // request go to EndDialog instead.
    g_signal_connect_swapped(m_btnClose.widget(), "clicked",
                             G_CALLBACK(+[](Impl* self) { self->rules.OnClosePressed(); }), this);
}

// Runs once from DoModal, before the window is shown. The order matters: the controls come first
// because the later steps use window and fixed, and the rules come last because they may use the
// finished window at once, or even destroy it.
void MainDlg::Impl::OnInitDialog() {
    CreateControls();

    m_hIcon = LoadIcon(kIconId);
    if (m_hIcon != nullptr) {
        gtk_window_set_icon(GTK_WINDOW(window), m_hIcon);
    }
    // The single-instance test of a later start looks for exactly this title.
    gtk_window_set_title(GTK_WINDOW(window), Utf8(LoadAppString(kTitleId)).c_str());

    // Gives a button its picture and its final place. The load's result is not checked, so Update
    // runs with an empty image when the picture is missing.
    const auto placeButton = [this](CPicButton& button, unsigned png, const Rect& rect) {
        LoadPngResource(&button.m_image, png);
        button.Update();
        gtk_widget_set_size_request(button.widget(), rect.width, rect.height);
        gtk_fixed_move(GTK_FIXED(fixed), button.widget(), rect.x, rect.y);
    };
    placeButton(m_btnMinimize, kMinimizePng, kMinimizeRect);
    placeButton(m_btnClose, kClosePng, kCloseRect);
    gtk_widget_set_size_request(m_progress->widget(), kProgressRect.width, kProgressRect.height);
    gtk_fixed_move(GTK_FIXED(fixed), m_progress->widget(), kProgressRect.x, kProgressRect.y);

    // Without a decoded picture m_pBackground stays null, and OnEraseBackground then paints
    // nothing.
    if (const auto bytes = AppResourceModule().FindFile(kBackgroundPng, "PNG")) {
        if (DecodePng(*bytes, backgroundPixels)) {
            m_pBackground = CreateImageSurface(backgroundPixels);
        }
    }
    LoadPngResource(&m_regionImage, kBackgroundPng);
    PlaceWindow();
    ApplyRegion();
    // The page view reaches the window through this host, whose Container is the fixed made in
    // CreateControls.
    m_webView.CreateInHost(MakeDialogHost(owner));
    // Open makes the DialogWindow that the rules keep using. It shares the status text and the bar
    // with this object.
    rules.OnInitDialog(pieces.Open(owner));
}

void MainDlg::Impl::PlaceWindow() {
    int screenWidth = 0;
    int screenHeight = 0;
    ScreenSize(screenWidth, screenHeight);
    // The template puts the window at the origin.
    const int left = CentredEdge(screenWidth, kWidth, 0);
    const int top = CentredEdge(screenHeight, kHeight, 0);
    gtk_window_move(GTK_WINDOW(window), left, top);
    gtk_window_resize(GTK_WINDOW(window), kWidth, kHeight);
}

void MainDlg::Impl::ApplyRegion() {
    // The shape needs the X window, so the window is realised first.
    gtk_widget_realize(window);
    cairo_region_t* region = BuildWindowRegion(m_regionImage);
    gtk_widget_shape_combine_region(window, region);
    // GTK does not take over the region, so it is released here.
    cairo_region_destroy(region);
    // NativeHandle is 0 until the window is realised, so listening cannot start before the realise
    // above. The callback captures the rules and not this object.
    platform::ListenForCopyData(owner.NativeHandle(),
                                [&rules = rules](const platform::CopyDataMessage& message) {
                                    return rules.OnCopyData(message);
                                });
}

void MainDlg::Impl::EndDialog(int code) {
    // Stored before the window goes, because destroying it quits the main loop and DoModal then
    // returns this value. For Escape the path is OnKeyPress, EndDialog, DestroyWindow, OnDestroy,
    // gtk_main_quit, DoModal.
    result = code;
    owner.DestroyWindow();
}

gboolean MainDlg::Impl::OnEraseBackground(GtkWidget* widget, cairo_t* cr, gpointer self) {
    const auto* impl = static_cast<const Impl*>(self);
    if (impl->m_pBackground != nullptr) {
        const double width = gtk_widget_get_allocated_width(widget);
        const double height = gtk_widget_get_allocated_height(widget);
        cairo_save(cr);
        // Stretches the picture to the window's real size: a picture 640 wide in a window 1280
        // wide is drawn at scale 2. The save and restore around it keep the scale from reaching
        // the children, which are drawn with the same context.
        cairo_scale(cr, width / impl->backgroundPixels.width,
                    height / impl->backgroundPixels.height);
        cairo_set_source_surface(cr, impl->m_pBackground, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    // The children draw next, over the background.
    return FALSE;
}

gboolean MainDlg::Impl::OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer) {
    // Only presses on the window's own surface move it, not those on children
    // with windows of their own.
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY &&
        event->window == gtk_widget_get_window(widget)) {
        // Hands the move to the window manager, which needs the pointer's position on the screen,
        // not in the window. Double clicks arrive with another event type and do not get here.
        gtk_window_begin_move_drag(GTK_WINDOW(widget), static_cast<int>(event->button),
                                   static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                                   event->time);
        return TRUE;
    }
    return FALSE;
}

// Runs before the window offers the key to the focused widget, so Escape works while the page has
// the focus. For other keys FALSE lets GTK carry on as usual.
gboolean MainDlg::Impl::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
    // Escape is the cancel command: it ends the dialog without the check.
    if (event->keyval == GDK_KEY_Escape) {
        static_cast<Impl*>(self)->EndDialog(kIdCancel);
        return TRUE;
    }
    return FALSE;
}

gboolean MainDlg::Impl::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
    // The system's close request is the cancel command: no check.
    static_cast<Impl*>(self)->EndDialog(kIdCancel);
    // TRUE stops GTK's default answer to a close request, which is to destroy the window;
    // EndDialog has already seen to that.
    return TRUE;
}

// Reached however the window is destroyed. Clearing the pointers makes later calls to
// DestroyWindow, NativeHandle, SetTopmost and BringForward do nothing or return false or 0.
void MainDlg::Impl::OnDestroy(GtkWidget*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    impl->window = nullptr;
    impl->fixed = nullptr;
    // Quits only a loop that DoModal has started. The window can also go during initialisation,
    // when there is no loop to quit.
    if (impl->running) {
        impl->running = false;
        gtk_main_quit();
    }
}

MainDlg::MainDlg(LauncherDialog& rules, LoginBridge& bridge)
    : impl_(std::make_unique<Impl>(*this, rules, bridge)) {}

// Defined here, where Impl is complete, because unique_ptr cannot delete a type that is only
// declared, as it is in the header.
MainDlg::~MainDlg() = default;

int MainDlg::DoModal() {
    Impl& d = *impl_;
    d.OnInitDialog();
    // The rules may have destroyed the window during OnInitDialog. Entering the main loop then
    // would hang, as no destroy signal would be left to quit it.
    if (d.window == nullptr) {
        return d.result;
    }
    // A close request from the system is the cancel command too.
    d.result = kIdCancel;
    gtk_widget_show_all(d.window);
    // Set before gtk_main, so that a destroy from inside the loop ends it.
    d.running = true;
    gtk_main();
    return d.result;
}

// False when the window has already gone, so a repeated call does not notify the rules again.
bool MainDlg::DestroyWindow() {
    if (impl_->window == nullptr) {
        return false;
    }
    // The rules are told first, while the window and its handle still exist.
    impl_->rules.OnWindowClosing();
    gtk_widget_destroy(impl_->window);
    return true;
}

std::int64_t MainDlg::NativeHandle() const {
    if (impl_->window == nullptr) {
        return 0;
    }
    GdkWindow* gdkWindow = gtk_widget_get_window(impl_->window);
    // A window that is not yet realised has no GdkWindow and so no X11 id; it reports 0, like a
    // destroyed one.
    return gdkWindow != nullptr ? static_cast<std::int64_t>(GDK_WINDOW_XID(gdkWindow)) : 0;
}

// Null once the window has been destroyed; callers must test for it, as SetTopmost and
// BringForward do.
GtkWindow* MainDlgWindow(MainDlg& dlg) {
    return dlg.impl().window != nullptr ? GTK_WINDOW(dlg.impl().window) : nullptr;
}

GtkFixed* MainDlgFixed(MainDlg& dlg) {
    return dlg.impl().fixed != nullptr ? GTK_FIXED(dlg.impl().fixed) : nullptr;
}

void MainDlg::SetTopmost(bool topmost) {
    if (GtkWindow* window = MainDlgWindow(*this)) gtk_window_set_keep_above(window, topmost);
}

void MainDlg::BringForward() {
    if (GtkWindow* window = MainDlgWindow(*this)) {
        gtk_window_deiconify(window);
        gtk_window_present(window);
    }
}
