// CKRNLaunchApp::CheckDownloadConfig: fetch and parse PCDownloadCfg.json, or
// end the launcher with exit code 1 and one line that says why.
#include "app/DownloadConfig.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "net/DownloadEngine.h"
#include "util/Log.h"
#include "util/Text.h"

namespace {

constexpr unsigned kConfigUrlText = 155;
constexpr char kPackageDir[] = "./qor/";

std::string Seconds(long ms) { return std::to_string(ms / 1000) + " s"; }

// The package is stored under this name inside ./qor/, so it may not name
// any other place.
bool IsPlainFileName(const std::string& name) {
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos && name != "." &&
           name != "..";
}

[[noreturn]] void FailStart(const std::string& why) {
    LOGI("cfg check err:" << why);
    // The line that explains the failed start must reach the file before the
    // process ends.
    krnlog::Facility::Instance().Stop();
    std::fflush(stdout);
    std::_Exit(1);
}

}  // namespace

ParsedDownloadConfig ParseDownloadConfig(const std::string& body) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(body, nullptr, true, false);
    } catch (const nlohmann::json::parse_error& e) {
        return {std::nullopt, "invalid JSON at byte " + std::to_string(e.byte)};
    } catch (const nlohmann::json::exception& e) {
        // Well-formed but unreadable, e.g. a number beyond the range of a double.
        return {std::nullopt, std::string("invalid JSON: ") + e.what()};
    }
    if (!doc.is_object()) return {std::nullopt, "document is not a JSON object"};
    std::string values[3];
    const char* const keys[3] = {"path", "gamePath", "packageName"};
    for (int i = 0; i < 3; ++i) {
        const auto it = doc.find(keys[i]);
        if (it == doc.end() || !it->is_string()) {
            return {std::nullopt, std::string("missing string member ") + keys[i]};
        }
        values[i] = it->get<std::string>();
    }
    if (!IsPlainFileName(values[2])) {
        return {std::nullopt, "packageName is not a plain file name"};
    }
    return {DownloadConfig{values[0], values[1], kPackageDir + values[2]}, {}};
}

std::string ConfigFetchErrorText(int code) {
    const FetchLimits limits;
    if (code == DownloadEngine::kFetchConnectTimedOut) {
        return "no connection to the package server within " + Seconds(limits.connectTimeoutMs);
    }
    if (code == DownloadEngine::kFetchStalled) {
        return "package server sent nothing for " + Seconds(limits.stallMs);
    }
    return curl_easy_strerror(static_cast<CURLcode>(code));
}

void CKRNLaunchApp::CheckDownloadConfig() {
    LOGI("cfg check start");
    const std::string url = WideToAnsi(LoadAppString(kConfigUrlText)).value_or(std::string());
    std::string body;
    const int code = DownloadEngine::GetInstance().FetchToMemory(url, body);
    if (code != CURLE_OK) FailStart(ConfigFetchErrorText(code));

    ParsedDownloadConfig parsed = ParseDownloadConfig(body);
    if (!parsed.config) FailStart(parsed.error);
    static_cast<DownloadConfig&>(*this) = std::move(*parsed.config);

    LOGI("check path:" << m_strPath);
    LOGI("check gamePath:" << m_strGamePath);
    LOGI("check packageName:" << m_strPackagePath);
    LOGI("cfg check end");
}
