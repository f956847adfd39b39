// The installed version's full package in the launcher's folder.
#include "app/PackageOnDisk.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "net/Digest.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "util/InstallLayout.h"

bool FileIsPackage(const std::string& file, const PackageIntegrity& integrity) {
    if (!integrity.size || integrity.sha256.empty()) return false;
    std::error_code error;
    const std::filesystem::path path = platform::FileSystemPath(file);
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)) ||
        std::filesystem::file_size(path, error) != *integrity.size || error) {
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(platform::OpenReadFile(file), &std::fclose);
    Digest digest(Digest::Kind::kSha256);
    return in && digest.UpdateFromFile(in.get(), *integrity.size) &&
           digest.HexDigest() == integrity.sha256;
}

std::optional<RecordedPackage> RecordedPackageOf(const DownloadConfig& config) {
    if (!config.m_nPackageSize || config.m_strPackageSha256.empty()) return std::nullopt;
    // The package path is the launcher's folder and the configuration's
    // plain file name.
    const std::string& path = config.m_strPackagePath;
    return RecordedPackage{path.substr(path.rfind('/') + 1), *config.m_nPackageSize,
                           config.m_strPackageSha256};
}

std::string RemoveEarlierPackage(const DownloadConfig& config,
                                 const std::optional<InstalledRecord>& record) {
    if (!record || !record->package || record->package == RecordedPackageOf(config)) return {};
    const RecordedPackage& earlier = *record->package;
    // Only a file the configuration itself could have named the package.
    if (!PackageNameProblem(earlier.name, config.m_strPath).empty()) return {};
    const std::string file = PackagePathFor(earlier.name);
    if (!FileIsPackage(file, {earlier.size, earlier.sha256})) return {};
    return platform::RemoveFile(file) ? file : std::string();
}
