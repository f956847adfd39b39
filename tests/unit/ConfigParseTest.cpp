// Parsing of the download configuration document.
#include <gtest/gtest.h>

#include "app/DownloadConfig.h"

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
        {R"({"path":"","gamePath":"","packageName":""})", "", "", "./qor/"},
        // Escapes are decoded; text beyond ASCII arrives as UTF-8.
        {R"({"path":"a\/b\u00e9","gamePath":"q\"r","packageName":"v1.7z"})", "a/b\xC3\xA9", "q\"r",
         "./qor/v1.7z"},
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

TEST(ConfigParse, FetchFailuresHaveTheirOwnTexts) {
    EXPECT_EQ(ConfigFetchErrorText(7), "Couldn't connect to server");
    EXPECT_EQ(ConfigFetchErrorText(2), "Failed initialization");
    const std::string connect = ConfigFetchErrorText(28);
    const std::string stall = ConfigFetchErrorText(42);
    EXPECT_NE(connect, stall);
    EXPECT_NE(connect.find("no connection"), std::string::npos) << connect;
    EXPECT_NE(stall.find("sent nothing"), std::string::npos) << stall;
}

}  // namespace
