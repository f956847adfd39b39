// The removal steps on Windows: "DeleteBat.bat" started through the shell,
// which tells Explorer about the changes as they happen.
#include "uninstaller/RemovalSteps.h"

#include <windows.h>
// shlobj.h needs the types of windows.h.
#include <shellapi.h>
#include <shlobj.h>

#include <span>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "uninstaller/DeleteScript.h"

namespace uninstaller {
namespace {

constexpr wchar_t kBatchFile[] = L".\\DeleteBat.bat";

}  // namespace

bool EnterOwnDirectory() {
    const std::wstring exe = platform::ExecutablePath();
    const std::size_t separator = exe.find_last_of(L"\\/");
    if (separator == std::wstring::npos) return false;
    return SetCurrentDirectoryW(exe.substr(0, separator + 1).c_str()) != FALSE;
}

void NotifyAssociationsChanged() {
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

void WriteRemovalScript(const std::optional<std::wstring>& desktopFolder) {
    // A desktop path the thread's code page cannot hold would name another
    // file in the script: the fallback, which names none, is used instead.
    std::optional<std::string> script;
    if (desktopFolder) script = MainBatchScript(*desktopFolder);
    if (!script) script = FallbackBatchScript();
    const auto* bytes = reinterpret_cast<const unsigned char*>(script->data());
    platform::WriteWholeFile(kBatchFile, std::span(bytes, script->size()), false);
}

void NotifyOwnExecutableDeleted() {
    // The path in the form the flag announces: SHCNF_PATHW reads wide text.
    const std::wstring exe = platform::ExecutablePath();
    SHChangeNotify(SHCNE_DELETE, SHCNF_PATHW, exe.c_str(), nullptr);
}

void StartRemovalScript() {
    ShellExecuteW(nullptr, L"open", kBatchFile, nullptr, nullptr, SW_HIDE);
}

}  // namespace uninstaller
