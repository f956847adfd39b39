// Shortcuts and menu entries on Linux: freedesktop desktop entries
// ("Type=Application").
#include "platform/Shortcut.h"

#include <optional>
#include <span>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Process.h"

namespace platform {
namespace {

// Escapes of the entry file's string values (\s only matters at the start).
std::string EscapeValue(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
    return out;
}

// One argument of the Exec key: always double-quoted, with the four
// characters that are special inside quotes escaped, and "%" doubled so it
// is not read as a field code.
std::string QuoteExecArgument(const std::string& arg) {
    std::string out = "\"";
    for (const char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

// The Exec value that starts `program` with no arguments. GLib refuses an
// entry whose first word does not name a program before it reads any field
// code, so a path holding "%" (written "%%") is handed to `sh` as its $0,
// never read as shell text; any other path stands alone.
std::string ExecValue(const std::string& program) {
    const std::string quoted = QuoteExecArgument(program);
    if (program.find('%') == std::string::npos) return quoted;
    return "sh -c " + QuoteExecArgument("exec \"$0\"") + " " + quoted;
}

std::string EntryName(const std::string& link_path) {
    std::string name = link_path.substr(link_path.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// A freedesktop desktop entry of type Application; `extra` holds further
// "Key=value" lines, already escaped.
bool WriteEntry(const std::wstring& entry_path, const std::string& name, const std::wstring& target,
                const std::wstring& working_directory, const std::wstring& icon,
                const std::string& extra) {
    const std::optional<std::string> exec = WideToUtf8(target);
    const std::optional<std::string> path = WideToUtf8(working_directory);
    const std::optional<std::string> icon_name = WideToUtf8(icon);
    if (!exec || !path || !icon_name) return false;
    std::string entry =
        "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + EscapeValue(name) +
        "\nExec=" + EscapeValue(ExecValue(*exec)) + "\nPath=" + EscapeValue(*path) +
        "\nTerminal=false\n";
    if (!icon_name->empty()) entry += "Icon=" + EscapeValue(*icon_name) + "\n";
    entry += extra;
    const auto* bytes = reinterpret_cast<const unsigned char*>(entry.data());
    // Desktops start only launchers that are marked runnable.
    return WriteWholeFile(entry_path, std::span(bytes, entry.size()), true);
}

}  // namespace

std::wstring ShortcutPath(const std::wstring& folder, const std::wstring& name) {
    return folder + L"/" + name + L".desktop";
}

bool CreateShortcut(const std::wstring& link_path, const std::wstring& target,
                    const std::wstring& working_directory, const std::wstring& icon) {
    const std::optional<std::string> link = WideToUtf8(link_path);
    if (!link) return false;
    return WriteEntry(link_path, EntryName(*link), target, working_directory, icon, "");
}

bool CreateMenuEntry(const std::wstring& entry_path, const std::wstring& name,
                     const std::wstring& target, const std::wstring& working_directory,
                     const std::wstring& icon) {
    const std::optional<std::string> shown = WideToUtf8(name);
    if (!shown) return false;
    return WriteEntry(entry_path, *shown, target, working_directory, icon,
                      "Categories=Game;\nStartupNotify=false\n");
}

bool TrustShortcut(const std::wstring& link_path) {
    const std::optional<std::string> link = WideToUtf8(link_path);
    if (!link) return false;
    // GNOME's file manager and desktop icons start a desktop entry on the
    // desktop without asking once this file attribute is set; `gio` is the
    // command that sets it (absent where GLib's tools are not installed).
    constexpr int kLimitMs = 5000;
    return RunAndWait({"gio", "set", *link, "metadata::trusted", "true"}, kLimitMs) ==
           std::optional<int>(0);
}

}  // namespace platform
