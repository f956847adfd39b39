// The download configuration: fetch and parse PCDownloadCfg.json, or
// end the launcher with exit code 1 and one line that says why.
#include "app/DownloadConfig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/ReleaseConfig.h"
#include "log/Log.h"
#include "net/DownloadEngine.h"
#include "net/TransferError.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "util/InstallLayout.h"
#include "util/Settings.h"
#include "util/Text.h"

namespace {

constexpr unsigned kConfigUrlText = 155;

// The package is stored under this name inside ./qor/, so it may not name
// any other place.
bool IsPlainFileName(const std::string& name) {
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos && name != "." &&
           name != "..";
}

bool SameAsciiCaseless(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
               return lower(x) == lower(y);
           });
}

// Generic form: "/" on every system, as the configuration writes it.
std::string Normal(const std::string& path) {
    const std::u8string normal =
        platform::FileSystemPath(path).lexically_normal().generic_u8string();
    return std::string(normal.begin(), normal.end());
}

// The launcher's own place (FixedOwnedPlaces, compared without letter case,
// as a Windows file system would) that a package stored as `name` in the
// payload folder would be, by its file's name (the rewrite name of a file
// counts as the file). The game directory may be the payload folder as well,
// and a package stored as its game executable would pass for an installed
// game.
std::string OwnFileNamed(const std::string& name, const std::string& gameDir) {
    const std::string stored = Normal(PackagePathFor(name));
    for (const std::string& own : FixedOwnedPlaces()) {
        if (!SameAsciiCaseless(stored, Normal(own))) continue;
        std::string file = own.substr(own.rfind('/') + 1);
        const std::string fresh = platform::kFreshSuffix;
        if (file.size() > fresh.size() && file.ends_with(fresh))
            file.resize(file.size() - fresh.size());
        return file;
    }
    // Every name the engine's own name begins, up to its dot, is the engine's
    // to take: the names it is rewritten through, and on Windows "7za.dll."
    // itself, which the file system stores as the engine.
    const std::string enginePrefix = Normal(kEnginePath) + ".";
    if (stored.size() >= enginePrefix.size() &&
        SameAsciiCaseless(stored.substr(0, enginePrefix.size()), enginePrefix)) {
        return std::string(kEnginePath).substr(std::string(kEnginePath).rfind('/') + 1);
    }
    if (SameAsciiCaseless(stored, Normal(GameExecutablePath(gameDir)))) return kGameExecutable;
    return {};
}

// The game directory is where the package unpacks and the game starts: it
// must stay inside the install directory and be a name the log shows as is.
std::string GameDirectoryProblem(const std::string& path) {
    if (path.empty()) return "path is empty";
    if (std::any_of(path.begin(), path.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        return "path holds a control character";
    }
    if (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':')) {
        return "path is not relative to the install directory";
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
        if (path.compare(start, end - start, "..") == 0) {
            return "path leaves the install directory";
        }
        start = end + 1;
    }
    return {};
}

bool IsLowerHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The optional package check: "size" a whole number of bytes, "sha256" 64 hex
// digits (either case). Returns the reason when a member is present but bad.
std::string ReadPackageCheck(const nlohmann::json& doc, DownloadConfig& config) {
    if (const auto it = doc.find("size"); it != doc.end()) {
        if (!it->is_number_unsigned()) return "size is not a whole number of bytes";
        config.m_nPackageSize = it->get<std::uint64_t>();
    }
    if (const auto it = doc.find("sha256"); it != doc.end()) {
        if (!it->is_string()) return "sha256 is not a string";
        std::string digest = it->get<std::string>();
        std::transform(digest.begin(), digest.end(), digest.begin(),
                       [](char c) { return c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c; });
        if (digest.size() != 64 || !IsLowerHex(digest)) return "sha256 is not 64 hex digits";
        config.m_strPackageSha256 = std::move(digest);
    }
    return {};
}

constexpr long kConfigConnectMs = 10000;
constexpr long kConfigStallMs = 10000;

ParsedDownloadConfig Failed(std::string why, bool unreachable) {
    LOGI("cfg check err:" << why);
    return {std::nullopt, std::move(why), unreachable};
}

}  // namespace

std::string PackageNameProblem(const std::string& name, const std::string& gameDir) {
    if (!IsPlainFileName(name)) return "is not a plain file name";
    if (const std::string own = OwnFileNamed(name, gameDir); !own.empty()) {
        return "names the launcher's own " + own;
    }
    return {};
}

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
    if (std::string problem = PackageNameProblem(values[2], values[0]); !problem.empty()) {
        return {std::nullopt, "packageName " + problem};
    }
    if (std::string problem = GameDirectoryProblem(values[0]); !problem.empty()) {
        return {std::nullopt, std::move(problem)};
    }
    DownloadConfig config;
    config.m_strPath = values[0];
    config.m_strGamePath = values[1];
    config.m_strPackagePath = PackagePathFor(values[2]);
    if (std::string problem = ReadPackageCheck(doc, config); !problem.empty()) {
        return {std::nullopt, std::move(problem)};
    }
    if (std::string problem = ReadReleaseMembers(doc, config); !problem.empty()) {
        return {std::nullopt, std::move(problem)};
    }
    return {std::move(config), {}};
}

FetchLimits ConfigFetchLimits() {
    FetchLimits limits;
    limits.totalMs = settings::ConfigTimeLimitMs();
    // At most half the whole, so the two time-outs (one code) stay apart.
    limits.connectTimeoutMs = std::max(1L, std::min(kConfigConnectMs, limits.totalMs / 2));
    limits.stallMs = std::min({kConfigStallMs, settings::StallMs(), limits.totalMs});
    return limits;
}

std::string ConfigFetchErrorText(int code, const FetchLimits& limits, bool overTime) {
    if (code == DownloadEngine::kFetchConnectTimedOut && overTime) {
        return "package server did not send the configuration within " +
               SecondsText(limits.totalMs);
    }
    if (code == DownloadEngine::kFetchConnectTimedOut) {
        return "no connection to the package server within " + SecondsText(limits.connectTimeoutMs);
    }
    if (code == DownloadEngine::kFetchStalled) {
        return "package server sent nothing for " + SecondsText(limits.stallMs);
    }
    if (code == DownloadEngine::kFetchTooLarge) {
        return "configuration document is larger than " +
               std::to_string(limits.maxBodyBytes / (1024 * 1024)) + " MiB";
    }
    return TransferErrorText(code);
}

ParsedDownloadConfig FetchDownloadConfig(DownloadEngine& engine) {
    LOGI("cfg check start");
    const std::string url = WideToAnsi(LoadAppString(kConfigUrlText)).value_or(std::string());
    std::string body;
    const FetchLimits limits = ConfigFetchLimits();
    const auto started = std::chrono::steady_clock::now();
    const int code = engine.FetchToMemory(url, body, limits);
    if (code != 0) {
        // The connection's time-out and the whole fetch's give the same code;
        // the first strikes at most halfway through the second.
        const bool overTime =
            std::chrono::steady_clock::now() - started >=
            std::chrono::milliseconds((limits.connectTimeoutMs + limits.totalMs) / 2);
        // A document past its size limit did arrive: it is the server's fault, not the network's.
        return Failed(ConfigFetchErrorText(code, limits, overTime),
                      code != DownloadEngine::kFetchTooLarge);
    }

    ParsedDownloadConfig parsed = ParseDownloadConfig(body);
    if (!parsed.config) return Failed(parsed.error, false);
    const DownloadConfig& config = *parsed.config;

    LOGI("check path:" << config.m_strPath);
    LOGI("check gamePath:" << config.m_strGamePath);
    LOGI("check packageName:" << config.m_strPackagePath);
    if (config.m_nPackageSize) LOGI("check size:" << *config.m_nPackageSize);
    if (!config.m_strPackageSha256.empty()) LOGI("check sha256:" << config.m_strPackageSha256);
    if (config.m_strVersion) {
        LOGI("check version:" << krnlog::EscapeControlBytes(*config.m_strVersion) << ", patches:"
                              << config.m_vPatches.size() << ", keep:" << config.m_vKeep.size());
    }
    LOGI("cfg check end");
    return parsed;
}
