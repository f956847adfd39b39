// Fuzzes the parsing of the download configuration document: any body gives
// either the values or one reason, never a crash, an escaping package name
// or game directory, or a package check the download could not use.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "app/DownloadConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const ParsedDownloadConfig parsed = ParseDownloadConfig(body);
    Check(parsed.config.has_value() != !parsed.error.empty(), "either values or one reason");
    if (!parsed.config) return 0;

    // The package is stored inside ./qor/ and nowhere else.
    const std::string& package = parsed.config->m_strPackagePath;
    Check(package.rfind("./qor/", 0) == 0, "package path starts with ./qor/");
    const std::string name = package.substr(6);
    Check(name.find_first_of(std::string("/\\\0", 3)) == std::string::npos,
          "package name holds no separator");
    Check(name != "." && name != "..", "package name is not . or ..");
    std::string lowerName = name;
    std::transform(lowerName.begin(), lowerName.end(), lowerName.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    Check(lowerName != "7za.dll" && lowerName != "logs" && lowerName.rfind("7za.dll.", 0) != 0,
          "package name is none of the launcher's own files");

    // The game directory stays inside the install directory.
    const std::string& path = parsed.config->m_strPath;
    Check(!path.empty() && path[0] != '/' && path[0] != '\\', "game directory is relative");
    Check(std::none_of(path.begin(), path.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
          "game directory holds no control character");
    Check(("/" + path + "/").find("/../") == std::string::npos &&
              ("\\" + path + "\\").find("\\..\\") == std::string::npos,
          "game directory has no .. step");

    // The package check is absent or usable as is: 64 lower-case hex digits.
    const std::string& sha256 = parsed.config->m_strPackageSha256;
    Check(sha256.empty() || (sha256.size() == 64 && std::all_of(sha256.begin(), sha256.end(),
                                                                [](char c) {
                                                                    return (c >= '0' && c <= '9') ||
                                                                           (c >= 'a' && c <= 'f');
                                                                })),
          "sha256 is empty or 64 lower-case hex digits");

    // White space around the document changes nothing (inside a leading
    // byte-order mark, which the parser skips only at the very start).
    const std::size_t bom = body.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    const ParsedDownloadConfig padded =
        ParseDownloadConfig(body.substr(0, bom) + " \t\r\n" + body.substr(bom) + "\n ");
    Check(padded.config.has_value(), "padded body parses too");
    Check(padded.config->m_strPath == parsed.config->m_strPath &&
              padded.config->m_strGamePath == parsed.config->m_strGamePath &&
              padded.config->m_strPackagePath == package &&
              padded.config->m_nPackageSize == parsed.config->m_nPackageSize &&
              padded.config->m_strPackageSha256 == sha256,
          "padded body gives the same values");
    return 0;
}
