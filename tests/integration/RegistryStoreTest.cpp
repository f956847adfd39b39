// The file-backed registry store: values, keys, damaged files and two
// processes writing at once.
#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using platform::RegistryDeleteKey;
using platform::RegistryGetDword;
using platform::RegistryGetString;
using platform::RegistryRoot;
using platform::RegistrySetDword;
using platform::RegistrySetString;

namespace {

constexpr wchar_t kEmulationKey[] =
    L"SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION";
constexpr auto kLM = RegistryRoot::kLocalMachine;
constexpr auto kCU = RegistryRoot::kCurrentUser;

// Each test gets a fresh temporary directory as its configuration home, so it starts with an empty
// store and leaves the user's own alone.
class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", tmp.path().c_str(), 1); }
    fs::path RootFile(const char* name) const { return tmp.path() / "kestrel52/registry" / name; }

    testsupport::TempDir tmp;
};

TEST_F(RegistryStore, SetGetAndDelete) {
    // This has to come before the first write, while the store's directory does not exist yet.
    EXPECT_FALSE(RegistryDeleteKey(kCU, L"Software\\Test"));
    EXPECT_FALSE(fs::exists(RootFile("HKCU").parent_path())) << "a delete creates nothing";
    EXPECT_EQ(RegistryGetDword(kLM, kEmulationKey, L"KRNLaunch"), std::nullopt);
    ASSERT_TRUE(RegistrySetDword(kLM, kEmulationKey, L"KRNLaunch", 11001));
    // Writing the same value again must succeed as well, and the second name written next must not
    // displace the first.
    ASSERT_TRUE(RegistrySetDword(kLM, kEmulationKey, L"KRNLaunch", 11001));
    // The largest 32-bit value shows that nothing is clipped or turned negative on the way through
    // the file.
    ASSERT_TRUE(RegistrySetDword(kLM, kEmulationKey, L"Other", 0xFFFFFFFF));
    EXPECT_EQ(RegistryGetDword(kLM, kEmulationKey, L"KRNLaunch"),
              std::optional<std::uint32_t>(11001));
    EXPECT_EQ(RegistryGetDword(kLM, kEmulationKey, L"Other"),
              std::optional<std::uint32_t>(0xFFFFFFFF));
    // Names compare without letter case, as in the registry.
    EXPECT_EQ(RegistryGetDword(kLM,
                               L"software\\microsoft\\INTERNET EXPLORER\\main\\"
                               L"featurecontrol\\feature_browser_emulation",
                               L"krnlaunch"),
              std::optional<std::uint32_t>(11001));
    // The roots are separate stores, and types do not mix.
    EXPECT_EQ(RegistryGetDword(kCU, kEmulationKey, L"KRNLaunch"), std::nullopt);
    EXPECT_EQ(RegistryGetString(kLM, kEmulationKey, L"KRNLaunch"), std::nullopt);

    // The text holds what the file format uses for itself: tabs separate fields, newlines end
    // lines and % starts an escape. "%41" must come back as three characters and not as "A".
    const std::wstring text = L"tab\there\nline %41 \u684c\u9762 \\\\server\\share";
    ASSERT_TRUE(RegistrySetString(kCU, L"Software\\Test", L"Text", text));
    EXPECT_EQ(RegistryGetString(kCU, L"Software\\Test", L"Text"),
              std::optional<std::wstring>(text));

    ASSERT_TRUE(RegistrySetDword(kCU, L"Software\\Test\\Sub", L"N", 1));
    EXPECT_TRUE(RegistryDeleteKey(kCU, L"Software\\Test"));
    EXPECT_EQ(RegistryGetString(kCU, L"Software\\Test", L"Text"), std::nullopt);
    EXPECT_EQ(RegistryGetDword(kCU, L"Software\\Test\\Sub", L"N"), std::nullopt)
        << "subkeys go with their key";
    EXPECT_FALSE(RegistryDeleteKey(kCU, L"Software\\Test")) << "already gone";
    EXPECT_EQ(RegistryGetDword(kLM, kEmulationKey, L"KRNLaunch"),
              std::optional<std::uint32_t>(11001))
        << "the other root is untouched";
}

TEST_F(RegistryStore, DamagedFileReadsAsEmptyAndIsRepairedByTheNextWrite) {
    // The first text needs its explicit length because it starts with a NUL, where a plain C
    // string would end; 14 bytes reach just past the "D". The second has a well-formed line for
    // the value n, but a header with 2 where the good file below has 1, so the whole file counts
    // as empty.
    const std::string damaged[] = {
        std::string("\x00\xFF\xFE garbage\n\tD\t\t", 14),
        "kestrel52-registry 2\nD\tk\tn\t5\n",
        "",
    };
    for (const std::string& bytes : damaged) {
        // In the first round nothing has created the directory yet. Later rounds overwrite the
        // valid file that the write at the end of the round before left.
        fs::create_directories(RootFile("HKCU").parent_path());
        testsupport::WriteFile(RootFile("HKCU"), bytes);
        EXPECT_EQ(RegistryGetDword(kCU, L"k", L"n"), std::nullopt);
        EXPECT_FALSE(RegistryDeleteKey(kCU, L"k"));
        ASSERT_TRUE(RegistrySetDword(kCU, L"k", L"m", 3));
        EXPECT_EQ(RegistryGetDword(kCU, L"k", L"m"), std::optional<std::uint32_t>(3));
    }
    // Within a good file, bad lines are skipped and good ones kept.
    testsupport::WriteFile(RootFile("HKCU"),
                           "kestrel52-registry 1\n"
                           "D\tk\ta\t99999999999\n"
                           "D\tk\tb\tx\n"
                           "S\tk\tc\t%Z1\n"
                           "Q\tk\td\t1\n"
                           "D\tk\tgood\t42\n"
                           "D\tk\ttruncated");
    // The good line stands after four bad ones, so reading must go on past a number above 32 bits,
    // a value that is no number, a broken escape and an unknown type. The last line ends before
    // its value.
    EXPECT_EQ(RegistryGetDword(kCU, L"k", L"good"), std::optional<std::uint32_t>(42));
    for (const wchar_t* name : {L"a", L"b", L"d", L"truncated"}) {
        EXPECT_EQ(RegistryGetDword(kCU, L"k", name), std::nullopt) << name;
    }
    // The line for c has the type S, so only a string read tests its escape; a number read would
    // find nothing even if the line were good.
    EXPECT_EQ(RegistryGetString(kCU, L"k", L"c"), std::nullopt);
}

TEST_F(RegistryStore, WithoutAHomeNothingIsStored) {
    // The configuration directory normally falls back to one below HOME, so both variables have to
    // go before the store has no place left.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_FALSE(RegistrySetDword(kLM, kEmulationKey, L"KRNLaunch", 11001));
    EXPECT_EQ(RegistryGetDword(kLM, kEmulationKey, L"KRNLaunch"), std::nullopt);
    EXPECT_FALSE(RegistryDeleteKey(kCU, L"Software"));
}

TEST_F(RegistryStore, TwoProcessesWritingAtOnceLoseNothing) {
    // The value names are c * 1000 + i, so the children write 0 to 39 and 1000 to 1039. As no name
    // is shared, all 80 values must be there at the end, and a missing one means that one process
    // overwrote the other's update.
    constexpr int kPerProcess = 40;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            bool ok = true;
            for (int i = 0; i < kPerProcess; ++i) {
                // &= does not short-circuit, so the child goes on writing after a failure and
                // keeps up the contention.
                ok &= RegistrySetDword(kCU, L"Software\\Race", std::to_wstring(c * 1000 + i),
                                       static_cast<std::uint32_t>(i));
            }
            // _exit leaves without running destructors or exit handlers. A child that returned
            // from the test would delete the temporary directory it shares with the parent and
            // carry on with the test run.
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t pid : children) {
        int status = 0;
        // Both children must have ended before the parent reads, or values still to be written
        // would look lost.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < kPerProcess; ++i) {
            EXPECT_EQ(RegistryGetDword(kCU, L"Software\\Race", std::to_wstring(c * 1000 + i)),
                      std::optional<std::uint32_t>(i));
        }
    }
    // Once both writers are done, no temporary file may be left beside the store.
    for (const auto& entry : fs::directory_iterator(RootFile("HKCU").parent_path())) {
        EXPECT_EQ(entry.path().string().find(".tmp."), std::string::npos) << entry.path();
    }
}

}  // namespace
