// Reading and writing the installed record and a package's manifest.
#include "app/InstalledRecord.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "app/DownloadConfig.h"
#include "app/ReleaseConfig.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "util/InstallLayout.h"

namespace {

constexpr std::uint64_t kMaxRecordBytes = 64ull << 20;

bool IsSha256(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::optional<RecordedFile> ReadEntry(const nlohmann::json& entry, std::string& why) {
    if (!entry.is_object()) {
        why = "a file entry is not an object";
        return std::nullopt;
    }
    RecordedFile file;
    const auto name = entry.find("name");
    if (name == entry.end() || !name->is_string() || !IsGameName(name->get<std::string>())) {
        why = "a file entry has no name below the game directory";
        return std::nullopt;
    }
    file.name = name->get<std::string>();
    if (const auto link = entry.find("link"); link != entry.end()) {
        if (!link->is_boolean()) {
            why = "link of " + file.name + " is not true or false";
            return std::nullopt;
        }
        file.isLink = link->get<bool>();
    }
    if (file.isLink) return file;
    const auto size = entry.find("size");
    const auto digest = entry.find("sha256");
    if (size == entry.end() || !size->is_number_unsigned() || digest == entry.end() ||
        !digest->is_string() || !IsSha256(digest->get<std::string>())) {
        why = file.name + " has no size and sha256";
        return std::nullopt;
    }
    file.size = size->get<std::uint64_t>();
    file.sha256 = digest->get<std::string>();
    return file;
}

std::optional<RecordedPackage> ReadPackage(const nlohmann::json& entry) {
    if (!entry.is_object()) return std::nullopt;
    const auto name = entry.find("name");
    const auto size = entry.find("size");
    const auto digest = entry.find("sha256");
    if (name == entry.end() || !name->is_string() || size == entry.end() ||
        !size->is_number_unsigned() || digest == entry.end() || !digest->is_string()) {
        return std::nullopt;
    }
    RecordedPackage package{name->get<std::string>(), size->get<std::uint64_t>(),
                            digest->get<std::string>()};
    if (!IsGameName(package.name) || package.name.find('/') != std::string::npos ||
        !IsSha256(package.sha256)) {
        return std::nullopt;
    }
    return package;
}

bool ReadText(const nlohmann::json& doc, const char* key, bool required, std::string& out) {
    const auto it = doc.find(key);
    if (it == doc.end()) return !required;
    if (!it->is_string() || it->get_ref<const std::string&>().empty()) return false;
    out = it->get<std::string>();
    return true;
}

}  // namespace

bool IsGameName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.back() == '/' ||
        name.find('\\') != std::string::npos || name.find(':') != std::string::npos) {
        return false;
    }
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        return false;
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string step = name.substr(start, end - start);
        if (step.empty() || step == "." || step == "..") return false;
        start = end + 1;
    }
    return true;
}

std::filesystem::path GamePlace(const std::string& gameDir, const std::string& name,
                                const char* suffix) {
    return platform::FileSystemPath(gameDir) / platform::FileSystemPath(name + suffix);
}

std::string RecordText(const InstalledRecord& record) {
    nlohmann::json files = nlohmann::json::array();
    for (const RecordedFile& f : record.files) {
        if (f.isLink) {
            files.push_back({{"name", f.name}, {"link", true}});
        } else {
            files.push_back({{"name", f.name}, {"size", f.size}, {"sha256", f.sha256}});
        }
    }
    nlohmann::json doc = {{"version", record.version}};
    if (!record.from.empty()) doc["from"] = record.from;
    doc["files"] = std::move(files);
    if (const std::optional<RecordedPackage>& p = record.package) {
        doc["package"] = {{"name", p->name}, {"size", p->size}, {"sha256", p->sha256}};
    }
    // Names are the file system's bytes; invalid UTF-8 is kept as it is.
    return doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<InstalledRecord> ParseRecord(const std::string& text, std::string& why) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text, nullptr, true, false);
    } catch (const nlohmann::json::exception&) {
        why = "not JSON";
        return std::nullopt;
    }
    InstalledRecord record;
    if (!doc.is_object() || !ReadText(doc, "version", true, record.version) ||
        !ReadText(doc, "from", false, record.from)) {
        why = "no version";
        return std::nullopt;
    }
    const auto files = doc.find("files");
    if (files == doc.end() || !files->is_array()) {
        why = "no list of files";
        return std::nullopt;
    }
    std::set<std::string> seen;
    for (const nlohmann::json& entry : *files) {
        std::optional<RecordedFile> file = ReadEntry(entry, why);
        if (!file) return std::nullopt;
        if (!seen.insert(file->name).second) {
            why = file->name + " is listed twice";
            return std::nullopt;
        }
        record.files.push_back(std::move(*file));
    }
    if (const auto package = doc.find("package"); package != doc.end()) {
        record.package = ReadPackage(*package);
        if (!record.package) {
            why = "package is not a file name with size and sha256";
            return std::nullopt;
        }
    }
    return record;
}

bool RecordMatchesDisk(const DownloadConfig& config, const InstalledRecord& record,
                       std::string& damaged) {
    std::size_t count = 0;
    for (const RecordedFile& file : record.files) {
        if (IsKeptPath(config, file.name)) continue;
        std::error_code error;
        const std::filesystem::path place = GamePlace(config.m_strPath, file.name);
        const std::filesystem::file_status status = std::filesystem::symlink_status(place, error);
        const bool whole =
            !error &&
            (file.isLink ? std::filesystem::is_symlink(status)
                         : std::filesystem::is_regular_file(status) &&
                               std::filesystem::file_size(place, error) == file.size && !error);
        if (!whole && count++ == 0) damaged = file.name;
    }
    if (count > 1) damaged += " and " + std::to_string(count - 1) + " more";
    return count == 0;
}

std::optional<InstalledRecord> ReadInstalledRecord(std::string& why) {
    why.clear();
    const std::wstring path = platform::Utf8ToWide(kRecordPath).value_or(L"");
    if (!platform::PathExists(path)) return std::nullopt;
    const std::optional<std::string> text = platform::ReadRegularFile(path, kMaxRecordBytes);
    if (!text) {
        why = "unreadable";
        return std::nullopt;
    }
    return ParseRecord(*text, why);
}

bool WriteInstalledRecord(const InstalledRecord& record) {
    const std::string text = RecordText(record);
    return platform::CreateDirectoryTree(platform::Utf8ToWide(kReleaseFolder).value_or(L"")) &&
           platform::ReplaceWholeFile(
               platform::Utf8ToWide(kRecordPath).value_or(L""),
               {reinterpret_cast<const unsigned char*>(text.data()), text.size()}, false);
}
