// Registry values in the system registry: written, read back, seen by
// another process (reg.exe), removed.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/Process.h"
#include "platform/Registry.h"

namespace {

using platform::RegistryRoot;

// Keep test keys below Software\KRNLaunchTest: TearDown deletes that parent, and a key placed
// elsewhere would stay in the registry of the machine.
const std::wstring kKey = L"Software\\KRNLaunchTest\\Registry";

class RegistryTest : public testing::Test {
protected:
    // Runs even when an ASSERT has ended the test early. The results are ignored because most
    // tests write under one root only, and deleting a key that is not there gives false.
    void TearDown() override {
        platform::RegistryDeleteKey(RegistryRoot::kCurrentUser, L"Software\\KRNLaunchTest");
        platform::RegistryDeleteKey(RegistryRoot::kLocalMachine, L"Software\\KRNLaunchTest");
    }
};

TEST_F(RegistryTest, ValuesReadBackUnderBothRoots) {
    for (RegistryRoot root : {RegistryRoot::kCurrentUser, RegistryRoot::kLocalMachine}) {
        // Writing below the local machine root usually needs elevated rights; without them this
        // assertion ends the test in the second round.
        ASSERT_TRUE(platform::RegistrySetDword(root, kKey, L"KRNLaunch.exe", 11001));
        ASSERT_TRUE(
            platform::RegistrySetString(root, kKey, L"DisplayName", L"Varnholm \u6e38\u620f"));
        EXPECT_EQ(platform::RegistryGetDword(root, kKey, L"KRNLaunch.exe"), 11001u);
        // Names compare without regard to letter case, as the registry's do.
        EXPECT_EQ(platform::RegistryGetDword(root, kKey, L"krnlaunch.EXE"), 11001u);
        EXPECT_EQ(platform::RegistryGetString(root, kKey, L"DisplayName"),
                  L"Varnholm \u6e38\u620f");
        // A rewrite replaces the number.
        ASSERT_TRUE(platform::RegistrySetDword(root, kKey, L"KRNLaunch.exe", 0xFFFFFFFFu));
        // The largest DWORD must come back as a number like any other, which is why absence is
        // reported by an empty optional and not by a reserved value.
        EXPECT_EQ(platform::RegistryGetDword(root, kKey, L"KRNLaunch.exe"), 0xFFFFFFFFu);
    }
}

TEST_F(RegistryTest, StringsOfEveryLengthReadBackWhole) {
    // Length 0 must read back as an empty string, not as a missing value. 259 characters plus the
    // terminator fill a MAX_PATH buffer of 260 exactly, 260 characters no longer fit, and 4096
    // lies far beyond it.
    for (std::size_t length : {0u, 1u, 259u, 260u, 4096u}) {
        const std::wstring value(length, L'\u00e9');
        ASSERT_TRUE(platform::RegistrySetString(RegistryRoot::kCurrentUser, kKey, L"Long", value));
        EXPECT_EQ(platform::RegistryGetString(RegistryRoot::kCurrentUser, kKey, L"Long"), value)
            << length;
    }
}

TEST_F(RegistryTest, MissingAndMistypedValuesGiveNothing) {
    // The text consists of digits on purpose: RegistryGetDword must go by the stored type and not
    // convert "11001" into a number.
    ASSERT_TRUE(platform::RegistrySetString(RegistryRoot::kCurrentUser, kKey, L"Text", L"11001"));
    ASSERT_TRUE(platform::RegistrySetDword(RegistryRoot::kCurrentUser, kKey, L"Number", 7));
    EXPECT_EQ(platform::RegistryGetDword(RegistryRoot::kCurrentUser, kKey, L"Text"), std::nullopt);
    EXPECT_EQ(platform::RegistryGetString(RegistryRoot::kCurrentUser, kKey, L"Number"),
              std::nullopt);
    EXPECT_EQ(platform::RegistryGetDword(RegistryRoot::kCurrentUser, kKey, L"Absent"),
              std::nullopt);
    EXPECT_EQ(platform::RegistryGetString(RegistryRoot::kCurrentUser, kKey + L"\\Absent", L"Text"),
              std::nullopt);
    // An empty key name is refused, so a value cannot land directly in the root.
    EXPECT_FALSE(platform::RegistrySetDword(RegistryRoot::kCurrentUser, L"", L"AtTheRoot", 1));
}

TEST_F(RegistryTest, AnotherProcessSeesTheValueInTheSystemRegistry) {
    ASSERT_TRUE(
        platform::RegistrySetDword(RegistryRoot::kLocalMachine, kKey, L"KRNLaunch.exe", 11001));
    // Spells out the same key as kKey under the local machine root; the two must be changed
    // together.
    const std::string key = "HKLM\\Software\\KRNLaunchTest\\Registry";
    EXPECT_EQ(platform::RunAndWait({"reg", "query", key, "/v", "KRNLaunch.exe"}, 30000), 0);
    // The counterpart with an absent name shows that the exit code of reg really depends on the
    // value, so the 0 above means it was found.
    EXPECT_NE(platform::RunAndWait({"reg", "query", key, "/v", "Other.exe"}, 30000), 0);
}

TEST_F(RegistryTest, DeletingAKeyTakesItsSubkeysAndValues) {
    const std::wstring uninstall = L"Software\\KRNLaunchTest\\Uninstall\\qor_kestrel52";
    ASSERT_TRUE(
        platform::RegistrySetString(RegistryRoot::kCurrentUser, uninstall, L"DisplayName", L"x"));
    // The subkey matters: RegDeleteKey refuses a key that still has subkeys, so only a deletion of
    // the whole tree can pass.
    ASSERT_TRUE(
        platform::RegistrySetDword(RegistryRoot::kCurrentUser, uninstall + L"\\Sub", L"n", 1));
    EXPECT_TRUE(platform::RegistryDeleteKey(RegistryRoot::kCurrentUser, uninstall));
    EXPECT_EQ(platform::RegistryGetString(RegistryRoot::kCurrentUser, uninstall, L"DisplayName"),
              std::nullopt);
    EXPECT_EQ(platform::RegistryGetDword(RegistryRoot::kCurrentUser, uninstall + L"\\Sub", L"n"),
              std::nullopt);
    // The key is already gone, so a second deletion reports false rather than success.
    EXPECT_FALSE(platform::RegistryDeleteKey(RegistryRoot::kCurrentUser, uninstall));
    // An empty name would be the whole root.
    EXPECT_FALSE(platform::RegistryDeleteKey(RegistryRoot::kCurrentUser, L""));
}

}  // namespace
