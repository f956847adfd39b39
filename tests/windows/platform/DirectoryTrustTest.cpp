// The trust check of an install directory from its owner and access list,
// and taking others' write rights away.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include "platform/Paths.h"
#include "tests/support/win32/TempDir.h"

namespace {

using testsupport::TempDir;

// Sets the directory's access list to exactly the entries of `sddl`, not
// inherited, as another program or an administrator could have left it.
bool SetAccess(const std::string& path, const char* sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr))
        return false;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    GetSecurityDescriptorOwner(sd, &owner, &defaulted);
    SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
    if (owner != nullptr) what |= OWNER_SECURITY_INFORMATION;
    const DWORD r = SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT, what,
                                          owner, nullptr, dacl, nullptr);
    LocalFree(sd);
    return r == ERROR_SUCCESS;
}

// The owner and access list of `path` as the system keeps them, in SDDL.
std::string Kept(const std::string& path) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS) {
        return {};
    }
    char* text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorA(
        sd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text,
        nullptr);
    std::string kept = text != nullptr ? text : "";
    LocalFree(text);
    LocalFree(sd);
    return kept;
}

struct Case {
    const char* sddl;
    const char* reason;   // nullptr: trusted
    const char* account;  // whose entry the file system must keep, if any
};

// Sets each case's access list, checks the verdict, takes others' write
// rights away and checks again. The cases the file system did not keep.
std::string Check(std::initializer_list<Case> cases) {
    std::string skipped;
    for (const Case& c : cases) {
        TempDir dir(L"trust");
        const std::string path = dir.path().string();
        EXPECT_TRUE(SetAccess(path, c.sddl)) << c.sddl;
        if (c.account != nullptr && Kept(path).find(c.account) == std::string::npos) {
            skipped += std::string(" ") + c.sddl;
            continue;
        }
        const std::optional<std::string> reason = platform::UntrustedDirectoryReason(path);
        EXPECT_EQ(reason, c.reason ? std::optional<std::string>(c.reason) : std::nullopt) << c.sddl;
        platform::RemoveSharedWrite(path);
        EXPECT_EQ(platform::UntrustedDirectoryReason(path), std::nullopt) << c.sddl;
    }
    return skipped;
}

// BA Administrators, SY the system, WD everyone, BU the users group.
TEST(UntrustedDirectoryReason, EveryonesWriteRightFoundAndTakenAway) {
    EXPECT_EQ(Check({
                  {"D:P(A;;FA;;;BA)(A;;FA;;;SY)", nullptr, nullptr},
                  {"D:P(A;;FA;;;BA)(A;;FRFX;;;WD)", nullptr, nullptr},
                  {"D:P(A;;FA;;;BA)(A;;GW;;;WD)", "writable by S-1-1-0", nullptr},
              }),
              "");
}

TEST(UntrustedDirectoryReason, GroupsWriteRightFoundAndTakenAway) {
    const std::string skipped = Check({
        {"D:P(A;;FA;;;BA)(A;;GA;;;BU)", "writable by S-1-5-32-545", ";BU)"},
        {"D:P(A;;FA;;;BA)(A;;0x4;;;BU)", "writable by S-1-5-32-545", ";BU)"},  // add subdirectory
        // Only handed down to what is created inside: not the directory's own.
        {"D:P(A;;FA;;;BA)(A;OICIIO;GA;;;BU)", nullptr, ";BU)"},
    });
    if (!skipped.empty()) GTEST_SKIP() << "the file system did not keep:" << skipped;
}

TEST(UntrustedDirectoryReason, AnotherOwnerIsNamed) {
    TempDir dir(L"owner");
    const std::string path = dir.path().string();
    ASSERT_TRUE(SetAccess(path, "O:BUD:P(A;;FA;;;BA)"));
    if (Kept(path).rfind("O:BU", 0) != 0) GTEST_SKIP() << "owner not kept: " << Kept(path);
    const std::optional<std::string> reason = platform::UntrustedDirectoryReason(path);
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->rfind("owned by S-1-5-32-545, not S-1-", 0), 0u) << *reason;
    // Not the user's to change: stays as it is.
    platform::RemoveSharedWrite(path);
    EXPECT_TRUE(platform::UntrustedDirectoryReason(path));
    EXPECT_EQ(platform::UntrustedDirectoryReason(path + "\\absent"), std::nullopt);
}

}  // namespace
