// Fuzzes the parsing of the download configuration document: any body gives
// either the three values or one reason, never a crash or an escaping
// package name.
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

    // White space around the document changes nothing (inside a leading
    // byte-order mark, which the parser skips only at the very start).
    const std::size_t bom = body.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    const ParsedDownloadConfig padded =
        ParseDownloadConfig(body.substr(0, bom) + " \t\r\n" + body.substr(bom) + "\n ");
    Check(padded.config.has_value(), "padded body parses too");
    Check(padded.config->m_strPath == parsed.config->m_strPath &&
              padded.config->m_strGamePath == parsed.config->m_strGamePath &&
              padded.config->m_strPackagePath == package,
          "padded body gives the same values");
    return 0;
}
