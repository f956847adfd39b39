// The system's settings for every transfer on Windows:
// - revocation: Schannel checks it strictly when libcurl verifies, and a
//   revocation server blocked on the player's network (common behind
//   proxies and in some regions) would fail every https transfer; a list
//   or responder that cannot be reached is let pass, a certificate one of
//   them names as revoked is still refused;
// - the proxy: the user's own setting only, never the environment (a fixed
//   proxy with its bypass list, a configuration script, or automatic
//   detection), as the system's own programs use it. WinHTTP is loaded on demand from the system
//   folder, so the elevated launcher never takes a library of that name from beside itself.
#include <windows.h>
#include <winhttp.h>

#include <curl/curl.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "net/ProxyList.h"
#include "net/tls/SystemSettings.h"
#include "platform/CodePage.h"

namespace {

struct GlobalText {
    void operator()(wchar_t* text) const {
        if (text != nullptr) GlobalFree(text);
    }
};
using OwnedText = std::unique_ptr<wchar_t, GlobalText>;

std::string Narrow(const wchar_t* text) {
    return text == nullptr ? std::string() : platform::WideToUtf8(text).value_or("");
}

// WinHTTP's calls, from the system folder's winhttp.dll.
class WinHttp {
public:
    WinHttp() {
        module_ = LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module_ == nullptr) return;
        Find("WinHttpGetIEProxyConfigForCurrentUser", userConfig_);
        Find("WinHttpOpen", open_);
        Find("WinHttpGetProxyForUrl", forUrl_);
        Find("WinHttpCloseHandle", close_);
        Find("WinHttpSetTimeouts", timeouts_);
    }

    // The user's proxy setting: a fixed proxy and its bypass list, and
    // whether a script or detection decides instead.
    struct UserSetting {
        std::string proxy;
        std::string bypass;
        std::wstring script;
        bool detect = false;
    };
    std::optional<UserSetting> ReadUserSetting() const {
        if (userConfig_ == nullptr) return std::nullopt;
        WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
        if (!userConfig_(&config)) return std::nullopt;
        const OwnedText proxy(config.lpszProxy), bypass(config.lpszProxyBypass),
            script(config.lpszAutoConfigUrl);
        UserSetting setting;
        setting.proxy = Narrow(proxy.get());
        setting.bypass = Narrow(bypass.get());
        if (script) setting.script = script.get();
        setting.detect = config.fAutoDetect != FALSE;
        return setting;
    }

    // What a script or detection answers for `url`: the proxy list and its
    // bypass list; nothing when they name none or fail.
    std::optional<std::pair<std::string, std::string>> AskForUrl(const std::wstring& url,
                                                                 const UserSetting& setting) {
        if (open_ == nullptr || forUrl_ == nullptr || close_ == nullptr) return std::nullopt;
        std::call_once(sessionOnce_, [&] {
            session_ = open_(L"KRNLaunch", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0);
            // A script server or a detection that does not answer must not
            // hold the start for long.
            if (session_ != nullptr && timeouts_ != nullptr) {
                timeouts_(session_, 5000, 5000, 5000, 5000);
            }
        });
        if (session_ == nullptr) return std::nullopt;
        WINHTTP_AUTOPROXY_OPTIONS options{};
        if (!setting.script.empty()) {
            options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
            options.lpszAutoConfigUrl = setting.script.c_str();
        } else {
            options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
            options.dwAutoDetectFlags =
                WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
        }
        options.fAutoLogonIfChallenged = TRUE;
        WINHTTP_PROXY_INFO info{};
        if (!forUrl_(session_, url.c_str(), &options, &info)) return std::nullopt;
        const OwnedText proxy(info.lpszProxy), bypass(info.lpszProxyBypass);
        if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) return std::nullopt;
        return std::make_pair(Narrow(proxy.get()), Narrow(bypass.get()));
    }

private:
    template <typename Function>
    void Find(const char* name, Function& function) const {
        function =
            reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

    HMODULE module_ = nullptr;
    BOOL(WINAPI* userConfig_)(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG*) = nullptr;
    HINTERNET(WINAPI* open_)(LPCWSTR, DWORD, LPCWSTR, LPCWSTR, DWORD) = nullptr;
    BOOL(WINAPI* forUrl_)
    (HINTERNET, LPCWSTR, WINHTTP_AUTOPROXY_OPTIONS*, WINHTTP_PROXY_INFO*) = nullptr;
    BOOL(WINAPI* close_)(HINTERNET) = nullptr;
    BOOL(WINAPI* timeouts_)(HINTERNET, int, int, int, int) = nullptr;
    std::once_flag sessionOnce_;
    HINTERNET session_ = nullptr;
};

// The setting is read once per run; the library stays loaded for the run.
WinHttp& System() {
    static WinHttp system;
    return system;
}

const std::optional<WinHttp::UserSetting>& UserSetting() {
    static const std::optional<WinHttp::UserSetting> setting = System().ReadUserSetting();
    return setting;
}

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string UrlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return {};
    std::string value(text);
    curl_free(text);
    return value;
}

// The proxy for `url` from the user's setting; empty for none.
std::string ProxyFor(const std::string& url) {
    const std::optional<WinHttp::UserSetting>& setting = UserSetting();
    if (!setting) return {};
    std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return {};
    }
    const std::string scheme = UrlPart(parsed.get(), CURLUPART_SCHEME);
    const std::string host = UrlPart(parsed.get(), CURLUPART_HOST);
    std::string list = setting->proxy;
    std::string bypass = setting->bypass;
    if ((!setting->script.empty() || setting->detect) && !BypassesProxy("", host)) {
        // A script or detection decides; when it has no answer the fixed
        // proxy, if any, still applies, as the system's programs do. Asked
        // once per server and scheme in a run: detection may take seconds.
        static std::mutex lock;
        static std::map<std::string, std::optional<std::pair<std::string, std::string>>> answers;
        const std::string server = scheme + "://" + host;
        std::lock_guard<std::mutex> held(lock);
        auto found = answers.find(server);
        if (found == answers.end()) {
            const std::optional<std::wstring> wide = platform::Utf8ToWide(url);
            found =
                answers.emplace(server, wide ? System().AskForUrl(*wide, *setting) : std::nullopt)
                    .first;
        }
        if (found->second) {
            list = found->second->first;
            bypass = found->second->second;
        }
    }
    if (list.empty() || BypassesProxy(bypass, host)) return {};
    return ProxyForScheme(list, scheme);
}

}  // namespace

namespace tls {

void UseSystemSettings(void* handle, const std::string& url) {
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    // The user's proxy, or none: an empty text also keeps libcurl from
    // reading http_proxy, HTTPS_PROXY or ALL_PROXY, which a program of the
    // user without administrator rights can set for the elevated launcher.
    const std::string proxy = ProxyFor(url);
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
}

}  // namespace tls
