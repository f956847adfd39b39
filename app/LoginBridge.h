// The page's bridge to the launcher, window.external.AppLogin, as the launcher
// decides it: which documents may call, how the argument is read, when the
// call is refused, and the game's start. The page view of a platform's front
// only delivers the calls and the load events.
#pragma once

#include <cstdint>
#include <string>

#include "app/CmdLine.h"
#include "app/DownloadConfig.h"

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
    // A warning box with no owner window; returns at once.
    virtual void ShowWarningBox(const std::wstring& caption, const std::wstring& text) = 0;
    // The main window comes forward.
    virtual void BringForward() = 0;
    // The main window's handle as other processes know it.
    virtual std::int64_t MainWindowHandle() = 0;
};

class LoginBridge {
public:
    LoginBridge(const DownloadConfig& config, const CmdLineValues& cmdline, DownloadEngine& engine);

    // The launcher page's address; only documents of its origin may call.
    // The origin is computed by the front (its own address parser) and given
    // here with the address.
    void SetPageOrigin(std::string origin) { page_origin_ = std::move(origin); }
    const std::string& PageOrigin() const { return page_origin_; }

    // A document starts loading: refusals are logged again, once.
    void OnLoadStarted();
    // A document has loaded: the window comes forward and the load is reported.
    void OnLoadFinished(PageHost& host);

    // A call of AppLogin from a document of `documentOrigin` with the
    // argument's UTF-8 text. Refused (logged once per load, false) unless the
    // document is of the launcher page's origin.
    bool OnCall(PageHost& host, const std::string& documentOrigin, const std::string& utf8Argument);
    // A document of another origin called its stand-in AppLogin while the
    // view showed a document of `documentOrigin` (the view's own reading of
    // its address, never a page's text).
    void OnRefusedCall(const std::string& documentOrigin);

    // The page's one scriptable method: starts the game for the login in
    // `param` (base64) and closes the main window. True when the game was
    // started; the window then closes as soon as the page has its answer.
    bool AppLogin(PageHost& host, const std::wstring& param);

private:
    DownloadConfig config_;
    CmdLineValues cmdline_;
    DownloadEngine& engine_;
    std::string page_origin_;
    bool refusal_logged_ = false;  // this load logged a refused call
};
