// The release members of the download configuration: version, patches and
// keep paths, each bad value with its own "cfg check err:" reason.
#include <gtest/gtest.h>

#include "app/DownloadConfig.h"
#include "app/ReleaseConfig.h"

namespace {

std::string Doc(const std::string& members) {
    return R"({"path":"./qor","gamePath":"http://127.0.0.1/q.7z","packageName":"q.7z")" + members +
           "}";
}

const std::string kHex(64, 'a');

TEST(ReleaseConfig, ReadsVersionPatchesAndKeep) {
    const ParsedDownloadConfig parsed = ParseDownloadConfig(Doc(
        R"(,"version":"1.4.0","patches":[{"from":"1.3.2","gamePath":"http://h/p.7z","size":48213,"sha256":")" +
        std::string(64, 'C') + R"("}],"keep":["settings.ini","saves/"])"));
    ASSERT_TRUE(parsed.config) << parsed.error;
    const DownloadConfig& c = *parsed.config;
    EXPECT_EQ("1.4.0", c.m_strVersion.value());
    ASSERT_EQ(1u, c.m_vPatches.size());
    EXPECT_EQ("1.3.2", c.m_vPatches[0].from);
    EXPECT_EQ("http://h/p.7z", c.m_vPatches[0].gamePath);
    EXPECT_EQ(48213u, c.m_vPatches[0].size);
    EXPECT_EQ(std::string(64, 'c'), c.m_vPatches[0].sha256);
    EXPECT_EQ((std::vector<std::string>{"settings.ini", "saves/"}), c.m_vKeep);
    // Without the members the configuration is what it always was.
    const ParsedDownloadConfig plain = ParseDownloadConfig(Doc(""));
    ASSERT_TRUE(plain.config);
    EXPECT_FALSE(plain.config->m_strVersion);
    EXPECT_TRUE(plain.config->m_vPatches.empty());
}

TEST(ReleaseConfig, RefusesBadValuesWithOneReason) {
    const std::string patch = R"("gamePath":"http://h/p.7z","size":1,"sha256":")" + kHex + "\"";
    struct Case {
        std::string members;
        const char* error;
    };
    const Case cases[] = {
        {R"(,"version":7)", "version is not a string"},
        {R"(,"version":"")", "version is empty or longer than 128 bytes"},
        {",\"version\":\"" + std::string(129, 'v') + "\"",
         "version is empty or longer than 128 bytes"},
        {R"(,"version":"1.0\n")", "version holds a control character"},
        {R"(,"patches":[])", "patches without version"},
        {R"(,"version":"2","patches":{})", "patches is not an array"},
        {R"(,"version":"2","patches":[1])", "patches[0] is not an object"},
        {R"(,"version":"2","patches":[{)" + patch + "}]", "patches[0] has no from"},
        {R"(,"version":"2","patches":[{"from":"1","size":1,"sha256":")" + kHex + "\"}]",
         "patches[0] has no string gamePath"},
        {R"(,"version":"2","patches":[{"from":"1","gamePath":"g","sha256":")" + kHex + "\"}]",
         "patches[0] has no size in whole bytes"},
        {R"(,"version":"2","patches":[{"from":"1","gamePath":"g","size":-1,"sha256":")" + kHex +
             "\"}]",
         "patches[0] has no size in whole bytes"},
        {R"(,"version":"2","patches":[{"from":"1","gamePath":"g","size":1}])",
         "patches[0] has no sha256 of 64 hex digits"},
        {R"(,"version":"2","patches":[{"from":"1","gamePath":"g","size":1,"sha256":"xyz"}])",
         "patches[0] has no sha256 of 64 hex digits"},
        {R"(,"version":"2","patches":[{"from":"2",)" + patch + "}]",
         "patches[0].from is version itself"},
        {R"(,"version":"2","patches":[{"from":"1",)" + patch + R"(},{"from":"1",)" + patch + "}]",
         "patches[1].from is given twice"},
        {R"(,"keep":"saves/")", "keep is not an array"},
        {R"(,"keep":[3])", "keep[0] is not a string"},
        {R"(,"keep":["a","/etc/passwd"])", "keep[1] is not relative to the game directory"},
        {R"(,"keep":["saves/../../x"])", "keep[0] has a \".\" or \"..\" step"},
        {R"(,"keep":["./x"])", "keep[0] has a \".\" or \"..\" step"},
        {R"(,"keep":["a\\b"])", "keep[0] is not a path with \"/\" between its steps"},
        {R"(,"keep":["a//b"])", "keep[0] has an empty step"},
        {R"(,"keep":["C:x"])", "keep[0] is not relative to the game directory"},
    };
    for (const Case& c : cases) {
        const ParsedDownloadConfig parsed = ParseDownloadConfig(Doc(c.members));
        EXPECT_FALSE(parsed.config) << c.members;
        EXPECT_EQ(c.error, parsed.error) << c.members;
    }
}

TEST(ReleaseConfig, KeepPathsCoverTheirNamesAndFolders) {
    DownloadConfig config;
    config.m_vKeep = {"settings.ini", "saves/", "cfg/user"};
    struct Case {
        const char* name;
        bool kept;
    };
    const Case cases[] = {
        {"settings.ini", true},  {"settings.ini.bak", false},
        {"saves/slot1", true},   {"saves/a/b", true},
        {"saves", false},        {"savesx/a", false},
        {"cfg/user", true},      {"cfg/user/x", true},
        {"cfg/username", false}, {"data/settings.ini", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.kept, IsKeptPath(config, c.name)) << c.name;
}

}  // namespace
