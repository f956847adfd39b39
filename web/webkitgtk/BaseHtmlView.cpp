// The page view: a WebKit view at the dialog's page frame that loads the
// launcher page, raises the window and reports each finished load, sends new
// windows to the default browser and carries the AppLogin bridge.
#include "web/webkitgtk/BaseHtmlView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "app/DialogLayout.h"
#include "app/WebAddress.h"
#include "log/Log.h"
#include "platform/MessageBox.h"
#include "platform/WindowSystem.h"
#include "web/webkitgtk/BridgeScript.h"
#include "web/webkitgtk/HtmlViewHost.h"

namespace {

const char* RequestUri(WebKitNavigationAction* action) {
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

// The origin of the document that asked for the navigation, from the request's
// Referer (which a page cannot set); empty when there is none.
std::string RequesterOrigin(WebKitNavigationAction* action) {
    SoupMessageHeaders* headers =
        webkit_uri_request_get_http_headers(webkit_navigation_action_get_request(action));
    const char* referer =
        headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    return referer != nullptr ? OriginOf(referer) : std::string();
}

void OpenInDefaultBrowser(const char* uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
        LOGI("open in browser failed:" << (error != nullptr ? error->message : ""));
        g_clear_error(&error);
    }
}

// A script run at document start in every frame; `allow` (null-ended) limits
// it to documents of those patterns.
void AddScript(WebKitUserContentManager* content, const std::string& source,
               const gchar* const* allow) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

WebKitUserContentManager* MakeBridge(const std::vector<std::string>& origins,
                                     const std::string& nonce, const std::string& loadNonce,
                                     const std::string& dialogNonce) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Every frame's finished load is reported, whatever its origin.
    webkit_user_content_manager_register_script_message_handler(content, bridge::kFrameLoadMessage);
    AddScript(content, bridge::FrameLoadScriptSource(loadNonce), nullptr);
    if (origins.empty()) return content;  // no page of ours: nobody gets the bridge
    std::vector<std::string> patterns;
    for (const std::string& origin : origins) {
        patterns.push_back(bridge::AllowListPatternOf(origin));
    }
    std::vector<const gchar*> allow;
    for (const std::string& pattern : patterns) allow.push_back(pattern.c_str());
    allow.push_back(nullptr);
    AddScript(content, bridge::UserScriptSource(origins, nonce), allow.data());
    // Every other document gets an AppLogin that only says it was refused.
    AddScript(content, bridge::RefusalScriptSource(origins, dialogNonce), nullptr);
    return content;
}

}  // namespace

struct CBaseHtmlView::Signals {
    static void LoadChanged(WebKitWebView*, WebKitLoadEvent event, CBaseHtmlView* self) {
        if (event == WEBKIT_LOAD_STARTED) {
            self->m_bridge.OnLoadStarted();
            self->m_dialogCaller.reset();
            self->m_foreignDialog.reset();
            // Windows the last page opened without ever giving an address.
            while (!self->m_popupCatchers.empty()) {
                self->DropPopupCatcher(self->m_popupCatchers.back());
            }
        }
        if (event != WEBKIT_LOAD_FINISHED) return;
        self->m_bridge.OnLoadFinished();
    }

    // A new window at the action's address, as the page rules decide: the
    // player's browser, a catcher for a window without an address, or nothing.
    static PageRules::Window DecideWindow(CBaseHtmlView* self, WebKitNavigationAction* action) {
        const char* uri = RequestUri(action);
        const PageRules::Window decision = self->m_bridge.OnNewWindow(
            uri != nullptr ? uri : "", webkit_navigation_action_is_user_gesture(action),
            RequesterOrigin(action));
        if (decision == PageRules::Window::kOpen) OpenInDefaultBrowser(uri);
        return decision;
    }

    // A link with a new-window target arrives here; the window is never made.
    static gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, CBaseHtmlView* self) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        DecideWindow(self, action);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // A script's window.open arrives here only. One opened without an address
    // (window.open('', '_blank'), then w.location = url) by the launcher's
    // own documents gets a hidden view that catches its first real address;
    // that navigation, which names the document that set the address, is
    // checked instead. Such a request has no Referer: the launcher's
    // documents announce their window.open calls through the bridge.
    static GtkWidget* Create(WebKitWebView*, WebKitNavigationAction* action, CBaseHtmlView* self) {
        if (DecideWindow(self, action) != PageRules::Window::kBlank) return nullptr;
        const std::string opener = std::exchange(self->m_windowOpener, std::string());
        if (!self->m_bridge.Page().MayCatchBlankWindow(opener, self->m_popupCatchers.size())) {
            return nullptr;
        }
        return GTK_WIDGET(self->NewPopupCatcher());
    }

    // Every navigation of a popup catcher: the first real address goes to the
    // browser (when allowed) and the catcher goes away; it never loads
    // anything but blank.
    static gboolean CatcherPolicy(WebKitWebView* catcher, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, CBaseHtmlView* self) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        if (DecideWindow(self, action) == PageRules::Window::kBlank) return FALSE;
        webkit_policy_decision_ignore(decision);
        self->DropPopupCatcher(catcher);
        return TRUE;
    }

    // The page closed the window it opened before giving it an address.
    static void CatcherClose(WebKitWebView* catcher, CBaseHtmlView* self) {
        self->DropPopupCatcher(catcher);
    }

    static gboolean DestroyCatcher(gpointer data) {
        gtk_widget_destroy(GTK_WIDGET(data));
        g_object_unref(data);
        return G_SOURCE_REMOVE;
    }

    // The bridge's own confirm() calls, then every other script dialog: shown
    // only when the launcher's own document announced it.
    static gboolean ScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, CBaseHtmlView* self) {
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
        if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM && BridgeConfirm(dialog, self)) return TRUE;
        // A dialog the launcher's document announced and the rules allowed
        // is the next one; any other is of a document the view cannot name.
        if (std::exchange(self->m_dialogCaller, {})) return FALSE;
        const std::optional<bridge::Call> foreign = std::exchange(self->m_foreignDialog, {});
        if (self->m_bridge.OnScriptDialog(foreign ? foreign->origin : std::string(),
                                          foreign ? foreign->ancestors : std::vector<std::string>{},
                                          self->DocumentOrigin())) {
            return FALSE;
        }
        // As if dismissed: confirm gives false, prompt null (no text set).
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        }
        return TRUE;
    }

    // A confirm() of the bridge's scripts: answered here, true. The prefix
    // never shows in a dialog.
    static bool BridgeConfirm(WebKitScriptDialog* dialog, CBaseHtmlView* self) {
        const char* message = webkit_script_dialog_get_message(dialog);
        // A document of another origin called its stand-in AppLogin. What
        // the stand-in says is the page's own text: the log names the origin
        // the view computes.
        if (bridge::MatchRefusal(message)) {
            self->m_bridge.OnRefusedCall(self->DocumentOrigin());
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
            return true;
        }
        if (const std::optional<bridge::Call> open =
                bridge::MatchWindowOpen(message, self->m_nonce)) {
            self->m_windowOpener = open->argument == "open" ? open->origin : std::string();
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            return true;
        }
        // A launcher document's dialog: the next dialog when the page rules
        // allow its document, else none (its script returns as dismissed).
        if (std::optional<bridge::Call> next = bridge::MatchDialog(message, self->m_nonce)) {
            self->m_dialogCaller.reset();
            const bool done = next->argument == "done";
            const bool shows = !done && self->m_bridge.OnScriptDialog(next->origin, next->ancestors,
                                                                      self->DocumentOrigin());
            if (shows) self->m_dialogCaller = std::move(next);
            webkit_script_dialog_confirm_set_confirmed(dialog, shows || done);
            return true;
        }
        // Another origin's document names itself before its dialog.
        if (std::optional<bridge::Call> next =
                bridge::MatchForeignDialog(message, self->m_dialogNonce)) {
            self->m_foreignDialog = std::move(next);
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            return true;
        }
        const std::optional<bridge::Call> call = bridge::MatchCall(message, self->m_nonce);
        if (!call) return false;
        // The bridge hears only origins: a page's address may carry its own
        // secrets.
        const bool result = self->m_bridge.OnCall(*self, call->origin, call->ancestors,
                                                  self->DocumentOrigin(), call->argument);
        webkit_script_dialog_confirm_set_confirmed(dialog, result);
        return true;
    }

    // Every download a document starts, in any view of the context, is
    // cancelled before it has a file.
    static void DownloadStarted(WebKitWebContext*, WebKitDownload* download, CBaseHtmlView* self) {
        WebKitURIRequest* request = webkit_download_get_request(download);
        const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
        self->m_bridge.OnDownload(uri != nullptr ? uri : "");
        if (!PageRules::MayDownload()) webkit_download_cancel(download);
    }

    // A frame's document has loaded (the top page's load is LoadChanged's).
    static void FrameLoaded(WebKitUserContentManager*, WebKitJavascriptResult* result,
                            CBaseHtmlView* self) {
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!jsc_value_is_string(value)) return;
        gchar* text = jsc_value_to_string(value);
        const bool ours = self->m_loadNonce == text;
        g_free(text);
        if (ours && self->m_webView != nullptr) self->m_bridge.OnLoadFinished();
    }

    static void Destroyed(GtkWidget*, CBaseHtmlView* self) { self->m_webView = nullptr; }

    static gboolean CloseMainWindow(gpointer data) {
        auto* self = static_cast<CBaseHtmlView*>(data);
        self->m_closeSource = 0;
        if (self->m_pParent) self->m_pParent->DestroyWindow();
        return G_SOURCE_REMOVE;
    }
};

CBaseHtmlView::CBaseHtmlView(LoginBridge& bridge) : m_bridge(bridge) {}

CBaseHtmlView::~CBaseHtmlView() {
    if (m_closeSource != 0) g_source_remove(m_closeSource);
    if (m_content != nullptr) {
        g_signal_handlers_disconnect_by_data(m_content, this);
        g_object_unref(m_content);
    }
    for (WebKitWebView* catcher : m_popupCatchers) {
        g_signal_handlers_disconnect_by_data(catcher, this);
        gtk_widget_destroy(GTK_WIDGET(catcher));
        g_object_unref(catcher);
    }
    if (m_webView != nullptr) g_signal_handlers_disconnect_by_data(m_webView, this);
    if (m_context != nullptr) {
        g_signal_handlers_disconnect_by_data(m_context, this);
        g_object_unref(m_context);
    }
}

bool CBaseHtmlView::CreateInHost(std::unique_ptr<HtmlViewHost> host) {
    if (m_webView != nullptr || !host) return false;
    m_pParent = std::move(host);
    GtkFixed* container = m_pParent->Container();
    if (container == nullptr) return false;

    m_nonce = bridge::MakeNonce();
    m_loadNonce = bridge::MakeNonce();
    m_dialogNonce = bridge::MakeNonce();
    m_content = MakeBridge(m_bridge.Page().LauncherOrigins(), m_nonce, m_loadNonce, m_dialogNonce);
    g_signal_connect(m_content,
                     (std::string("script-message-received::") + bridge::kFrameLoadMessage).c_str(),
                     G_CALLBACK(Signals::FrameLoaded), this);
    m_webView = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(m_content));
    // The view has made its EGL start in this process; the web engine's own
    // processes, started from here on, need the environment as it was.
    platform::RestoreGlForChildProcesses();
    // Without this, window.open without a user gesture is dropped before any
    // signal could send it to the browser.
    webkit_settings_set_javascript_can_open_windows_automatically(
        webkit_web_view_get_settings(m_webView), TRUE);
    // A login page needs no GPU compositing; without it WebKit's web process
    // stays about 70 MB smaller.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(m_webView),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    g_signal_connect(m_webView, "load-changed", G_CALLBACK(Signals::LoadChanged), this);
    g_signal_connect(m_webView, "decide-policy", G_CALLBACK(Signals::DecidePolicy), this);
    g_signal_connect(m_webView, "create", G_CALLBACK(Signals::Create), this);
    g_signal_connect(m_webView, "script-dialog", G_CALLBACK(Signals::ScriptDialog), this);
    g_signal_connect(m_webView, "destroy", G_CALLBACK(Signals::Destroyed), this);
    m_context = WEBKIT_WEB_CONTEXT(g_object_ref(webkit_web_view_get_context(m_webView)));
    g_signal_connect(m_context, "download-started", G_CALLBACK(Signals::DownloadStarted), this);

    GtkWidget* widget = GTK_WIDGET(m_webView);
    gtk_widget_set_size_request(widget, dialog_layout::kPageRect.width,
                                dialog_layout::kPageRect.height);
    gtk_fixed_put(container, widget, dialog_layout::kPageRect.x, dialog_layout::kPageRect.y);
    gtk_widget_show(widget);
    Navigate();
    return true;
}

void CBaseHtmlView::Navigate() {
    if (m_webView == nullptr) return;
    webkit_web_view_load_uri(m_webView, m_bridge.Page().PageAddress().c_str());
}

std::string CBaseHtmlView::DocumentOrigin() const {
    const char* uri = m_webView != nullptr ? webkit_web_view_get_uri(m_webView) : nullptr;
    return OriginOf(uri != nullptr ? uri : "");
}

void CBaseHtmlView::ShowWarningBox(const std::wstring& caption, const std::wstring& text,
                                   std::function<void()> closed) {
    // Never after this view is gone.
    platform::ShowWarningBoxFor(m_alive, caption, text, std::move(closed));
}

std::int64_t CBaseHtmlView::MainWindowHandle() { return m_pParent ? m_pParent->NativeHandle() : 0; }

bool CBaseHtmlView::ScheduleClose() {
    // Destroying the view inside its own script-dialog handler crashes WebKit,
    // so the page gets its answer first.
    if (!m_pParent) return false;
    if (m_closeSource == 0) m_closeSource = g_idle_add(Signals::CloseMainWindow, this);
    return true;
}

WebKitWebView* CBaseHtmlView::NewPopupCatcher() {
    if (m_webView == nullptr) return nullptr;
    // Related to the page's view, as WebKit requires of a new window's view;
    // never shown, never put in a window.
    GtkWidget* widget = webkit_web_view_new_with_related_view(m_webView);
    g_object_ref_sink(widget);
    WebKitWebView* catcher = WEBKIT_WEB_VIEW(widget);
    g_signal_connect(catcher, "decide-policy", G_CALLBACK(Signals::CatcherPolicy), this);
    g_signal_connect(catcher, "close", G_CALLBACK(Signals::CatcherClose), this);
    m_popupCatchers.push_back(catcher);
    return catcher;
}

void CBaseHtmlView::DropPopupCatcher(WebKitWebView* catcher) {
    const auto at = std::find(m_popupCatchers.begin(), m_popupCatchers.end(), catcher);
    if (at == m_popupCatchers.end()) return;
    m_popupCatchers.erase(at);
    g_signal_handlers_disconnect_by_data(catcher, this);
    // Not inside its own signal: the idle call takes over this reference.
    g_idle_add(Signals::DestroyCatcher, catcher);
}
