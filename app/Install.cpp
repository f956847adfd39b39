// The install steps of start-up. None of them can stop the launcher: every
// failure is ignored, as the start-up order expects.
#include "app/Install.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>

#include "app/LauncherVersion.h"
#include "log/Log.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Privilege.h"
#include "platform/Registry.h"
#include "platform/Shortcut.h"
#include "util/DesktopIds.h"
#include "util/Resources.h"
#include "util/Settings.h"
#include "util/Text.h"

namespace {

constexpr wchar_t kBrowserEmulationKey[] =
    L"SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION";
constexpr std::uint32_t kBrowserEmulationValue = 11001;
constexpr unsigned kInstalledLauncherText = 149;
constexpr unsigned kEngineResource = 141;
constexpr unsigned kUninstallerResource = 162;
constexpr wchar_t kShortcutName[] = L"Varnholm";
constexpr unsigned kIconResource = 160;
constexpr unsigned kGameNameText = 150;

// The width of a PNG picture from its header; 0 when it is not one.
unsigned PngWidth(std::span<const unsigned char> png) {
    static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (png.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin())) {
        return 0;
    }
    // IHDR follows the signature: length, type, then the width, big-endian.
    return static_cast<unsigned>(png[16]) << 24 | static_cast<unsigned>(png[17]) << 16 |
           static_cast<unsigned>(png[18]) << 8 | png[19];
}

// The icon in the user's hicolor theme, in the folder for its size; empty
// when the icon resource is missing or not a picture.
std::wstring InstallIcon(const std::wstring& dataHome) {
    const auto bytes = AppResourceModule().FindFile(kIconResource, "ICON");
    const unsigned width = bytes ? PngWidth(*bytes) : 0;
    if (width == 0) return L"";
    const std::wstring size = std::to_wstring(width) + L"x" + std::to_wstring(width);
    const std::wstring dir = dataHome + L"/icons/hicolor/" + size + L"/apps";
    const std::wstring file = dir + L"/" + kDesktopIdWide + L".png";
    if (!platform::PathExists(file)) {
        platform::CreateDirectoryTree(dir);
        if (!platform::WriteWholeFile(file, *bytes, false)) return L"";
    }
    return kDesktopIdWide;
}

}  // namespace

std::vector<std::string> LauncherOwnedPaths() {
    std::vector<std::string> paths = FixedOwnedPlaces();
    if (const std::string copy = platform::NarrowPath(InstalledLauncherPath()); !copy.empty()) {
        paths.push_back(copy);
    }
    return paths;
}

void EnableDebugPrivilege() { platform::EnableDebugging(); }

std::wstring LauncherFileName() { return platform::ExecutableFileName(); }

std::wstring InstalledLauncherPath() {
    if (InstallDirectoryRefused()) return {};
    // Text 149 is a fixed template for the file name only: the install
    // directory (which may be long or hold a "%") is never cut and never read
    // as a format, so the cut to 99 characters can only shorten the name and
    // the copy always lands inside the install directory.
    const std::wstring format = LoadAppString(kInstalledLauncherText);
    const std::wstring name =
        FormatToString(kAppStringCapacity, format.c_str(), LauncherFileName().c_str());
    const std::wstring dir = platform::Utf8ToWide(InstallDirectory()).value_or(L"");
    if (dir.empty() || name.empty()) return {};
    return platform::JoinPath(dir, name);
}

void SetBrowserEmulation() {
    platform::RegistrySetDword(platform::RegistryRoot::kLocalMachine, kBrowserEmulationKey,
                               LauncherFileName(), kBrowserEmulationValue);
}

namespace {

// The largest launcher copy that is read for its version.
constexpr std::uint64_t kLauncherCopyLimit = 512u << 20;

}  // namespace

void InstallLauncherCopy() {
    if (InstallDirectory().empty()) return;
    const std::wstring running = platform::ExecutablePath();
    const std::wstring installed = InstalledLauncherPath();
    if (installed.empty() || running == installed) return;
    if (platform::CopyFileIfAbsent(running, installed)) return;
    // A launcher of an older version there is replaced by this one; anything
    // else (an equal or newer launcher, a file that is no launcher, a link)
    // stays.
    const std::optional<std::string> bytes =
        platform::ReadRegularFile(installed, kLauncherCopyLimit);
    const std::optional<LauncherVersion> version = bytes ? LauncherVersionIn(*bytes) : std::nullopt;
    if (version && *version < RunningLauncherVersion()) {
        platform::ReplaceWithCopy(running, installed);
    }
}

bool WriteResourceToFile(const std::wstring& path, unsigned id, const ResourceModule& module,
                         const std::wstring& type) {
    const std::optional<std::string> type_name = platform::WideToUtf8(type);
    if (!type_name) return false;
    const auto bytes = module.FindFile(id, *type_name);
    if (!bytes || bytes->empty()) return false;
    return platform::WriteWholeFile(path, *bytes, true);
}

bool RefreshEnginePayload() {
    const auto bytes = AppResourceModule().FindFile(kEngineResource, "DLL");
    if (!bytes || bytes->empty()) return false;
    if (platform::FileHolds(kEnginePathWide, *bytes)) return true;
    // A missing engine stays missing here: the install step writes it, and
    // the worker's failure then tells the player to start again.
    if (!platform::PathExists(kEnginePathWide)) return false;
    LOGI("archive engine file differs from the launcher's own, writing it again");
    return platform::ReplaceWholeFile(kEnginePathWide, *bytes, true);
}

bool InstallPayloads(const std::string& from) {
    // Otherwise "./qor/" only appears when the logging writer opens its first
    // file, which may not have happened yet; the engine would then be missing
    // until the next start.
    platform::CreateDirectoryTree(kPayloadFolderWide);
    const ResourceModule& module = AppResourceModule();
    if (!platform::PathExists(kEnginePathWide)) {
        WriteResourceToFile(kEnginePathWide, kEngineResource, module, L"DLL");
        // Without an install directory the game is unpacked where the launcher
        // was started (a directory that passed the same check), which needs
        // the engine in the game's folder; the uninstaller (it removes every
        // program of its directory), the shortcut and the menu entry go
        // nowhere but the install directory.
        if (InstallDirectory().empty()) return true;
        CreateDesktopShortcut(from);
        InstallMenuEntry();
    } else {
        RefreshEnginePayload();
    }
    if (InstallDirectory().empty()) return true;
    if (!platform::PathExists(kUninstallerNameWide)) {
        WriteResourceToFile(kUninstallerNameWide, kUninstallerResource, module, L"EXE");
    }
    return true;
}

bool CreateDesktopShortcut(const std::string& from) {
    const std::wstring desktop = platform::DesktopDirectory();
    // Without a known desktop the path would name the file-system root.
    if (desktop.empty()) return true;
    const std::wstring link = platform::ShortcutPath(desktop, kShortcutName);
    // A path this long would be cut, and the shortcut land under another name.
    if (link.size() >= kPathCapacity) return true;
    if (platform::PathExists(link)) return true;
    // No usable install directory: nothing to point the shortcut at.
    const std::wstring target = InstalledLauncherPath();
    if (target.empty()) return true;
    // A name the thread's code set cannot show is logged by its UTF-8 bytes.
    LOGI("Source:" << from << ",wszPathLink:"
                   << WideToAnsi(link).value_or(WideToUtf8(link.c_str()).value_or("")));
    // The icon goes first so that the shortcut shows it from the start.
    const std::wstring dataHome = platform::DataHomeDirectory();
    const std::wstring icon = dataHome.empty() ? L"" : InstallIcon(dataHome);
    if (platform::CreateShortcut(link, target, platform::CurrentDirectory(), icon)) {
        platform::TrustShortcut(link);
    }
    return true;
}

void InstallMenuEntry() {
    const std::wstring dataHome = platform::DataHomeDirectory();
    const std::wstring target = InstalledLauncherPath();
    if (dataHome.empty() || target.empty()) return;
    const std::wstring icon = InstallIcon(dataHome);
    const std::wstring dir = dataHome + L"/applications";
    const std::wstring entry = dir + L"/" + kDesktopIdWide + L".desktop";
    if (platform::PathExists(entry)) return;
    platform::CreateDirectoryTree(dir);
    platform::CreateMenuEntry(entry, LoadAppString(kGameNameText), target,
                              platform::CurrentDirectory(), icon);
}
