// Entry point of the uninstaller and its own resources: the icon and the
// string table text of the uninstall entry's key.
#include "platform/SharedLibrary.h"
#include "uninstaller/Uninstaller.h"
#include "util/Resources.h"

namespace {

const StringEntry kStrings[] = {
    {uninstaller::kUninstallKeyTextId,
     [] {
         return std::wstring(
             L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\qor_kestrel52");
     }},
};

}  // namespace

extern const ResourceEntry kUninstallerFiles[];
extern const std::size_t kUninstallerFiles_count;

const ResourceModule& AppResourceModule() {
    static const ResourceModule module{{kUninstallerFiles, kUninstallerFiles_count}, kStrings};
    return module;
}

// The command line is not read.
int main() {
    platform::RestrictLibrarySearch();
    return uninstaller::Run();
}
