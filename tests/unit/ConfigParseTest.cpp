// Parsing of the download configuration document.
#include <gtest/gtest.h>

#include "app/DownloadConfig.h"
#include "net/DownloadEngine.h"

namespace {

TEST(ConfigParse, ReadsTheThreeMembers) {
    struct Case {
        const char* body;
        const char* path;
        const char* gamePath;
        const char* packagePath;
    };
    const Case cases[] = {
        {R"({"path":"./qor","gamePath":"G","packageName":"qor.7z"})", "./qor", "G", "./qor/qor.7z"},
        // Other members are ignored; order does not matter; white space around is fine.
        {" \n{\"x\":[1,{}],\"packageName\":\"p.7z\",\"gamePath\":\"http://h/"
         "p.7z\",\"path\":\"g\"}\r\n",
         "g", "http://h/p.7z", "./qor/p.7z"},
        {R"({"path":".","gamePath":"","packageName":""})", ".", "", "./qor/"},
        // A game directory with spaces and inner dots stays inside.
        {R"({"path":"my games/v..2/./qor","gamePath":"G","packageName":"..7z"})",
         "my games/v..2/./qor", "G", "./qor/..7z"},
        // Escapes are decoded; text beyond ASCII arrives as UTF-8.
        {R"({"path":"a\/b\u00e9","gamePath":"q\"r","packageName":"v1.7z"})", "a/b\xC3\xA9", "q\"r",
         "./qor/v1.7z"},
        // The lock lives in the install directory itself, not in ./qor/; the
        // game's executable is the launcher's only in the game directory.
        {R"({"path":"a","gamePath":"G","packageName":"KRNLaunch.lock"})", "a", "G",
         "./qor/KRNLaunch.lock"},
        {R"({"path":"a","gamePath":"G","packageName":"qor.exe"})", "a", "G", "./qor/qor.exe"},
    };
    for (const Case& c : cases) {
        const ParsedDownloadConfig parsed = ParseDownloadConfig(c.body);
        ASSERT_TRUE(parsed.config.has_value()) << c.body << " -> " << parsed.error;
        EXPECT_EQ(parsed.config->m_strPath, c.path);
        EXPECT_EQ(parsed.config->m_strGamePath, c.gamePath);
        EXPECT_EQ(parsed.config->m_strPackagePath, c.packagePath);
    }
}

TEST(ConfigParse, RejectsBadDocumentsWithOneClearReason) {
    struct Case {
        const char* body;
        const char* error;
    };
    const Case cases[] = {
        {"", "invalid JSON at byte 1"},
        {"<html>404</html>", "invalid JSON at byte 1"},
        {R"({"path":"a","gamePath":"b","packageName":"c"} x)", "invalid JSON at byte 47"},
        {"// note\n{\"path\":\"a\",\"gamePath\":\"b\",\"packageName\":\"c\"}",
         "invalid JSON at byte 1"},
        {R"(["path","gamePath","packageName"])", "document is not a JSON object"},
        {R"("text")", "document is not a JSON object"},
        {R"({"gamePath":"b","packageName":"c"})", "missing string member path"},
        {R"({"path":"a","packageName":"c"})", "missing string member gamePath"},
        {R"({"path":"a","gamePath":"b"})", "missing string member packageName"},
        {R"({"path":"a","gamePath":"b","PackageName":"c"})", "missing string member packageName"},
        {R"({"path":7,"gamePath":"b","packageName":"c"})", "missing string member path"},
        {R"({"path":"a","gamePath":null,"packageName":"c"})", "missing string member gamePath"},
        // The package is written under this name inside ./qor/: it may not point elsewhere.
        {R"({"path":"a","gamePath":"b","packageName":"../../x.7z"})",
         "packageName is not a plain file name"},
        {R"({"path":"a","gamePath":"b","packageName":"sub/x.7z"})",
         "packageName is not a plain file name"},
        {R"({"path":"a","gamePath":"b","packageName":".."})",
         "packageName is not a plain file name"},
        // Names the launcher keeps in ./qor/ itself, in any letter case.
        {R"({"path":"a","gamePath":"b","packageName":"7za.dll"})",
         "packageName names the launcher's own 7za.dll"},
        {R"({"path":"a","gamePath":"b","packageName":"7ZA.DLL"})",
         "packageName names the launcher's own 7za.dll"},
        {R"({"path":"a","gamePath":"b","packageName":"7za.dll.new"})",
         "packageName names the launcher's own 7za.dll"},
        {R"({"path":"a","gamePath":"b","packageName":"7za.dll."})",
         "packageName names the launcher's own 7za.dll"},
        {R"({"path":"a","gamePath":"b","packageName":"7Za.Dll.qor.7z"})",
         "packageName names the launcher's own 7za.dll"},
        {R"({"path":"a","gamePath":"b","packageName":"logs"})",
         "packageName names the launcher's own logs"},
        {R"({"path":"./qor/","gamePath":"b","packageName":"qor.exe"})",
         "packageName names the launcher's own qor.exe"},
        {R"({"path":"qor","gamePath":"b","packageName":"QOR.EXE"})",
         "packageName names the launcher's own qor.exe"},
        {R"({"path":"a","gamePath":"b","packageName":"LOGS"})",
         "packageName names the launcher's own logs"},
        // The game directory stays inside the install directory.
        {R"({"path":"","gamePath":"b","packageName":"c"})", "path is empty"},
        {R"({"path":"/etc","gamePath":"b","packageName":"c"})",
         "path is not relative to the install directory"},
        {R"({"path":"\\srv\\share","gamePath":"b","packageName":"c"})",
         "path is not relative to the install directory"},
        {R"({"path":"C:qor","gamePath":"b","packageName":"c"})",
         "path is not relative to the install directory"},
        {R"({"path":"..","gamePath":"b","packageName":"c"})", "path leaves the install directory"},
        {R"({"path":"./qor/../../x","gamePath":"b","packageName":"c"})",
         "path leaves the install directory"},
        {R"({"path":"qor\\..\\..\\x","gamePath":"b","packageName":"c"})",
         "path leaves the install directory"},
        {R"({"path":"qor\r\n2026-12-14 INFO forged","gamePath":"b","packageName":"c"})",
         "path holds a control character"},
        {R"({"path":"qor\u007f","gamePath":"b","packageName":"c"})",
         "path holds a control character"},
        // The optional package check, when present, must be usable.
        {R"({"path":"a","gamePath":"b","packageName":"c","size":-1})",
         "size is not a whole number of bytes"},
        {R"({"path":"a","gamePath":"b","packageName":"c","size":1.5})",
         "size is not a whole number of bytes"},
        {R"({"path":"a","gamePath":"b","packageName":"c","size":"12"})",
         "size is not a whole number of bytes"},
        {R"({"path":"a","gamePath":"b","packageName":"c","size":18446744073709551616})",
         "size is not a whole number of bytes"},
        {R"({"path":"a","gamePath":"b","packageName":"c","sha256":null})",
         "sha256 is not a string"},
        {R"({"path":"a","gamePath":"b","packageName":"c","sha256":"abc"})",
         "sha256 is not 64 hex digits"},
        {R"({"path":"a","gamePath":"b","packageName":"c","sha256":
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b85g"})",
         "sha256 is not 64 hex digits"},
        // Well-formed, yet the parser cannot hold the number.
        {R"({"path":"g","gamePath":"G","packageName":"p.7z","n":1e400})",
         "invalid JSON: [json.exception.out_of_range.406] number overflow parsing '1e400'"},
    };
    for (const Case& c : cases) {
        const ParsedDownloadConfig parsed = ParseDownloadConfig(c.body);
        EXPECT_FALSE(parsed.config.has_value()) << c.body;
        EXPECT_EQ(parsed.error, c.error) << c.body;
    }
}

// Covers the three states of the package check: absent, present with the largest size, and present
// with size zero. Leaving both members out is not an error; the size then tests false and the
// digest is an empty string.
TEST(ConfigParse, ReadsTheOptionalPackageCheck) {
    const auto bare = ParseDownloadConfig(R"({"path":"g","gamePath":"G","packageName":"p.7z"})");
    ASSERT_TRUE(bare.config);
    EXPECT_FALSE(bare.config->m_nPackageSize);
    EXPECT_EQ(bare.config->m_strPackageSha256, "");

    // The two raw strings join into one document. The size is 2^64 - 1, the largest accepted
    // value, so it has to be read as an unsigned 64-bit integer; a detour through double would
    // round it up to 2^64. The digest is given in capitals to show the change of case.
    const auto full = ParseDownloadConfig(
        R"({"path":"g","gamePath":"G","packageName":"p.7z","size":18446744073709551615,)"
        R"("sha256":"E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"})");
    ASSERT_TRUE(full.config) << full.error;
    EXPECT_EQ(full.config->m_nPackageSize, 18446744073709551615u);
    // Kept in lower case, as the digest is printed.
    EXPECT_EQ(full.config->m_strPackageSha256,
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // Zero is a whole number of bytes and must be accepted, unlike the -1 and 1.5 refused above.
    const auto zero =
        ParseDownloadConfig(R"({"path":"g","gamePath":"G","packageName":"p","size":0})");
    ASSERT_TRUE(zero.config) << zero.error;
    EXPECT_EQ(zero.config->m_nPackageSize, 0u);
}

TEST(ConfigParse, FetchFailuresHaveTheirOwnTexts) {
    FetchLimits limits;
    limits.connectTimeoutMs = 10000;
    limits.stallMs = 1500;
    limits.totalMs = 30000;
    const struct {
        int code;
        bool overTime;
        const char* text;
    } kCases[] = {
        {7, false, "Couldn't connect to server"},
        {2, false, "Failed initialization"},
        {28, false, "no connection to the package server within 10 s"},
        {28, true, "package server did not send the configuration within 30 s"},
        {42, false, "package server sent nothing for 1.5 s"},
        {63, false, "configuration document is larger than 1 MiB"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(ConfigFetchErrorText(c.code, limits, c.overTime), c.text) << c.code;
    }
}

}  // namespace
