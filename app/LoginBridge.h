// The page's bridge to the launcher, window.external.AppLogin, as the launcher
// decides it: which documents may call, how the argument is read, when the
// call is refused, and the game's start. The page view of a platform's front
// only delivers the calls and the load events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/CmdLine.h"
#include "app/DownloadConfig.h"
#include "app/PageRules.h"

class DownloadEngine;

// What the bridge needs of the page view and the window that holds it. Calls
// come on the UI thread.
class PageHost {
public:
    virtual ~PageHost() = default;
    // Loads the launcher page again.
    virtual void Navigate() = 0;
    // Closes the main window once the current call has its answer; false when
    // there is no window to close.
    virtual bool ScheduleClose() = 0;
    // A warning box with no owner window; returns at once. `closed`, when
    // given, runs on the UI thread once the player has closed the box, and
    // never after the host is gone.
    virtual void ShowWarningBox(const std::wstring& caption, const std::wstring& text,
                                std::function<void()> closed) = 0;
    // The main window's handle as other processes know it.
    virtual std::int64_t MainWindowHandle() = 0;
};

class LoginBridge {
public:
    LoginBridge(const DownloadConfig& config, const CmdLineValues& cmdline, DownloadEngine& engine);

    // The launcher page's rules (text 148 unless a test sets others); the
    // page views ask them which documents get the bridge and which windows
    // may open.
    const PageRules& Page() const { return page_; }
    void SetPage(PageRules page) { page_ = std::move(page); }

    // A request for a new window, decided by the page rules (see
    // PageRules::NewWindow); a refusal is logged, one without a gesture once
    // per load. The view then makes only the toolkit's calls.
    PageRules::Window OnNewWindow(const std::string& address, bool userGesture,
                                  const std::string& requesterOrigin);

    // A document starts loading: refusals are logged again, once.
    void OnLoadStarted();
    // A document has loaded, the top page or any of its frames: the load is
    // reported and the listener hears of it.
    void OnLoadFinished();
    // Who hears of every finished load (the main dialog's rules,
    // LauncherDialog::OnPageLoaded); nobody when empty.
    void TellPageLoads(std::function<void()> listener) { page_loaded_ = std::move(listener); }

    // A call of AppLogin from a document of `frameOrigin` whose ancestors
    // (parent first, up to the top document) have `ancestorOrigins`, in a
    // view whose top document has `topOrigin`, with the argument's UTF-8
    // text. Refused (logged once per load, false) unless the page rules
    // allow it. Once the game has started, every call gets false, judged by
    // nothing and logged nowhere: the window is closing.
    bool OnCall(PageHost& host, const std::string& frameOrigin,
                const std::vector<std::string>& ancestorOrigins, const std::string& topOrigin,
                const std::string& utf8Argument);
    // A document of another origin called its stand-in AppLogin while the
    // view showed a document of `documentOrigin` (the view's own reading of
    // its address, never a page's text).
    void OnRefusedCall(const std::string& documentOrigin);

    // A script dialog (alert, confirm, prompt) of a document as in OnCall;
    // `frameOrigin` is empty when the view cannot name the document. True:
    // the view shows it; false: it returns at once as if dismissed, logged
    // once per load.
    bool OnScriptDialog(const std::string& frameOrigin,
                        const std::vector<std::string>& ancestorOrigins,
                        const std::string& topOrigin);

    // A download a document of the page started, at `address`; the view
    // cancels it (PageRules::MayDownload). Logged, the first few per load.
    void OnDownload(const std::string& address);

    // The page's one scriptable method: starts the game for the login in
    // `param` (base64) and closes the main window. True when the game was
    // started; the window then closes as soon as the page has its answer,
    // and until it has, no call starts the game again (the page's reload
    // after the start may call before a busy machine has closed it).
    // While the game is not in place: the "downloading" box, one at a time,
    // and the page loads again once the player has closed it.
    bool AppLogin(PageHost& host, const std::wstring& param);

private:
    DownloadConfig config_;
    CmdLineValues cmdline_;
    DownloadEngine& engine_;
    PageRules page_;
    bool refusal_logged_ = false;         // this load logged a refused call
    bool window_refusal_logged_ = false;  // this load logged a window without a gesture
    bool dialog_refusal_logged_ = false;  // this load logged a script dialog not shown
    unsigned downloads_logged_ = 0;       // this load's cancelled downloads in the log
    bool warning_showing_ = false;        // the "game is downloading" box is up
    bool game_started_ = false;           // the game was started: the window is closing
    std::function<void()> page_loaded_;
};
