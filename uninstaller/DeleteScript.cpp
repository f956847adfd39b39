// Texts of the removal scripts. The batch lines, spaces included, are the
// product's fixed texts; the shell script mirrors them step by step.
#include "uninstaller/DeleteScript.h"

#include "util/DesktopIds.h"
#include "util/InstallLayout.h"
#include "util/Text.h"

namespace uninstaller {
namespace {

// The lines that remove the payload folder and the uninstaller, by their
// names in the layout; both forms carry them.
constexpr auto kRemoveGameLines = install_layout::Join<char>(
    " del /F /S /Q  ", kPayloadFolderName, " \n rd /S /Q  ", kPayloadFolderName, " \n");
constexpr auto kRemoveUninstallerLine =
    install_layout::Join<char>(" del /F /S /Q  ", kUninstallerName, " \n");

constexpr auto kMainBatchFormat = install_layout::Join<wchar_t>(
    "@ echo off \n"
    " timeout /t 1 /nobreak \n"
    " \n",
    kRemoveGameLines.text, "  del /F /S /Q  *.exe \n", kRemoveUninstallerLine.text,
    " del /F /S /Q  \"%s\\Varnholm.lnk\"\n"
    " del %%0");

constexpr auto kFallbackBatch = install_layout::Join<char>(
    "@ echo off \n"
    " timeout /t 2 /nobreak\n",
    kRemoveGameLines.text, " del /F /S /Q  *.exe \n", kRemoveUninstallerLine.text,
    " del /F /S /Q  \"%userprofile%\\Desktop\\Varnholm.lnk\" \n"
    " del %0");

constexpr char kShortcutName[] = "Varnholm.desktop";

// The file is written in text mode, which turns every line break into CR LF.
std::string TextModeBytes(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

std::optional<std::string> MainBatchScript(const std::wstring& desktopFolder) {
    wchar_t buffer[kPathCapacity];
    FormatToBuffer(buffer, kPathCapacity, kMainBatchFormat.text, desktopFolder.c_str());
    const std::optional<std::string> ansi = WideToAnsi(buffer);
    if (!ansi) return std::nullopt;
    return TextModeBytes(*ansi);
}

std::string FallbackBatchScript() { return TextModeBytes(kFallbackBatch.text); }

std::string ShellQuote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string ShellScript(const std::optional<std::string>& desktopDir,
                        const std::optional<std::string>& dataHome,
                        const std::vector<std::string>& launcherCopies) {
    std::string script =
        "#!/bin/sh\n"
        "# Removes the game from this directory, then this script itself.\n";
    script += desktopDir ? "sleep 1\n" : "sleep 2\n";
    script += "rm -rf -- " + ShellQuote(kPayloadFolderName) + "\n";
    // find neither follows symbolic links nor leaves the directory tree; the
    // Windows "del *.exe" ignores case, and so does -iname.
    script += "find . -iname '*.exe' -type f -exec rm -f -- {} +\n";
    script += "rm -f -- " + ShellQuote(kUninstallerName) + "\n";
    // On Windows a launcher copy is an .exe under whatever name it was
    // started; here it has no extension and is found by its content.
    for (const std::string& copy : launcherCopies) script += "rm -f -- " + ShellQuote(copy) + "\n";
    if (desktopDir) {
        script += "rm -f -- " + ShellQuote(*desktopDir + "/" + kShortcutName) + "\n";
    } else {
        script +=
            std::string("[ -z \"$HOME\" ] || rm -f -- \"$HOME/Desktop/") + kShortcutName + "\"\n";
    }
    if (dataHome) {
        const std::string id = kDesktopId;
        script += "rm -f -- " + ShellQuote(*dataHome + "/applications/" + id + ".desktop") + "\n";
        // The icon sits in the folder of its size, whichever that is.
        script += "rm -f -- " + ShellQuote(*dataHome + "/icons/hicolor/") + "*" +
                  ShellQuote("/apps/" + id + ".png") + "\n";
    }
    script += "rm -f -- \"$0\"\n";
    return script;
}

}  // namespace uninstaller
