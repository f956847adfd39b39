// Whether a directory is the user's own, from its access list: owned by the
// user, the Administrators group or the system, and no write right granted to
// anyone else.
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace platform {
namespace {

// Rights that let their holder put, remove or rename files in a directory or
// change who may.
constexpr ACCESS_MASK kWriteRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                     FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA | DELETE | WRITE_DAC |
                                     WRITE_OWNER;

// Frees what the security API allocates with LocalAlloc: the SID strings and the security
// descriptors.
struct LocalDeleter {
    void operator()(void* p) const { LocalFree(p); }
};

// Turns generic rights into the file rights they stand for. GENERIC_WRITE shares no bit with
// kWriteRights, so an unmapped mask would pass the write test unnoticed; mapped, it includes
// FILE_ADD_FILE.
ACCESS_MASK Specific(ACCESS_MASK mask) {
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                            FILE_ALL_ACCESS};
    MapGenericMask(&mask, &mapping);
    return mask;
}

// The accounts allowed to own or write the directory: the process's user, the Administrators group
// and the local system.
class Trusted {
public:
    Trusted() {
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            DWORD size = 0;
            // This first call is expected to fail; it only reports the size the user record needs.
            GetTokenInformation(token, TokenUser, nullptr, 0, &size);
            user_.resize(size);
            if (size == 0 || !GetTokenInformation(token, TokenUser, user_.data(), size, &size)) {
                user_.clear();
            }
            CloseHandle(token);
        }
        DWORD size = sizeof admins_;
        CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins_, &size);
        // The size is both input and output, and the call above shrank it to the length of the SID
        // it wrote, so it is set again.
        size = sizeof system_;
        CreateWellKnownSid(WinLocalSystemSid, nullptr, system_, &size);
    }
    bool known() const { return !user_.empty(); }
    // Valid only when known() is true, since it reads the record at the start of `user_`.
    PSID user() const { return reinterpret_cast<const TOKEN_USER*>(user_.data())->User.Sid; }
    bool Contains(PSID sid) const {
        return (known() && EqualSid(sid, user())) || EqualSid(sid, const_cast<BYTE*>(admins_)) ||
               EqualSid(sid, const_cast<BYTE*>(system_));
    }

private:
    // Holds a TOKEN_USER whose Sid pointer points further into this same buffer. A copied vector
    // would still point into the original's memory.
    std::vector<BYTE> user_;
    BYTE admins_[SECURITY_MAX_SID_SIZE] = {};
    BYTE system_[SECURITY_MAX_SID_SIZE] = {};
};

std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return "an unknown account";
    std::unique_ptr<char, LocalDeleter> owned(text);
    return text;
}

// `owner` and `dacl` point into the block held by `descriptor`, so they are never freed themselves
// and are valid only as long as it lives. Moving the struct keeps them good, as the block stays
// where it is.
struct Security {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    std::unique_ptr<void, LocalDeleter> descriptor;
};

std::optional<Security> Read(const std::wstring& path) {
    Security s;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &s.owner,
                              nullptr, &s.dacl, nullptr, &sd) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    s.descriptor.reset(sd);
    return s;
}

// The allowed entry at `index` that applies to the directory itself, or null.
ACCESS_ALLOWED_ACE* AllowedEntry(PACL dacl, DWORD index) {
    void* entry = nullptr;
    if (!GetAce(dacl, index, &entry)) return nullptr;
    auto* header = static_cast<ACE_HEADER*>(entry);
    // Deny entries give null as well, so a write right granted to another account is reported even
    // where a deny entry would cancel it.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return nullptr;
    return static_cast<ACCESS_ALLOWED_ACE*>(entry);
}

}  // namespace

std::optional<std::string> UntrustedDirectoryReason(const std::wstring& path) {
    const Trusted trusted;
    const std::optional<Security> s = Read(path);
    if (!trusted.known() || !s) return std::nullopt;
    if (s->owner == nullptr || !trusted.Contains(s->owner)) {
        return "owned by " + (s->owner ? SidText(s->owner) : std::string("nobody")) + ", not " +
               SidText(trusted.user());
    }
    // A missing list grants everyone full access. A list that is present but has no entries grants
    // nobody anything, and passes through the loop below without a finding.
    if (s->dacl == nullptr) return std::string("writable by everyone (no access list)");
    for (DWORD i = 0; i < s->dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = AllowedEntry(s->dacl, i);
        // Inherit-only entries are meant for children and give no access to this directory.
        if (ace == nullptr || (ace->Header.AceFlags & INHERIT_ONLY_ACE) != 0) continue;
        // The SID is stored inside the entry, beginning at SidStart, so the address of that field
        // is the SID pointer.
        const PSID sid = &ace->SidStart;
        // Read and execute for Everyone passes, as neither contains a bit of kWriteRights; one
        // such bit, even just DELETE, is enough to be reported.
        if ((Specific(ace->Mask) & kWriteRights) != 0 && !trusted.Contains(sid)) {
            return "writable by " + SidText(sid);
        }
    }
    return std::nullopt;
}

// Changes the list only when the owner is one of the trusted accounts; an owner can always rewrite
// the access list, so trimming it under a foreign owner would achieve little.
void RemoveSharedWrite(const std::wstring& path) {
    const Trusted trusted;
    const std::optional<Security> s = Read(path);
    if (!trusted.known() || !s || s->dacl == nullptr || s->owner == nullptr ||
        !trusted.Contains(s->owner)) {
        return;
    }
    // The same entries with others' write rights taken away; protected, so
    // that what the parent hands down cannot bring them back.
    ACL_SIZE_INFORMATION info{};
    if (!GetAclInformation(s->dacl, &info, sizeof info, AclSizeInformation)) return;
    // Entries are copied at their old size or left out, so the bytes the old list uses are enough
    // for the new one.
    std::vector<BYTE> buffer(info.AclBytesInUse + sizeof(ACL));
    auto* acl = reinterpret_cast<PACL>(buffer.data());
    if (!InitializeAcl(acl, static_cast<DWORD>(buffer.size()), ACL_REVISION)) return;
    for (DWORD i = 0; i < s->dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(s->dacl, i, &entry)) return;
        auto* header = static_cast<ACE_HEADER*>(entry);
        // The copies become the directory's own entries, so the inherited mark goes. The flags
        // that pass an entry on to children stay.
        const BYTE flags = header->AceFlags & ~INHERITED_ACE;
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
            const PSID sid = &ace->SidStart;
            ACCESS_MASK mask = Specific(ace->Mask);
            // For example, another account's modify right 0x1301BF becomes 0x1200A9, which is read
            // and execute.
            if (!trusted.Contains(sid))
                mask &= ~(kWriteRights | FILE_WRITE_DATA | FILE_APPEND_DATA);
            // An entry left with no rights is dropped. A failed append returns before anything is
            // set, so the directory keeps its old list.
            if (mask != 0 && !AddAccessAllowedAceEx(acl, ACL_REVISION, flags, mask, sid)) return;
        } else if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
            auto* ace = static_cast<ACCESS_DENIED_ACE*>(entry);
            // Denials are copied with their mask unchanged and in their old place, because Windows
            // evaluates entries in order.
            if (!AddAccessDeniedAceEx(acl, ACL_REVISION, flags, ace->Mask, &ace->SidStart)) return;
        }
    }
    SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, acl, nullptr);
}

// The narrow forms name the directory by its UTF-8 text.
std::optional<std::string> UntrustedDirectoryReason(const std::string& path) {
    const std::optional<std::wstring> wide = Utf8ToWide(path);
    return wide ? UntrustedDirectoryReason(*wide) : std::nullopt;
}

void RemoveSharedWrite(const std::string& path) {
    if (const std::optional<std::wstring> wide = Utf8ToWide(path)) {
        RemoveSharedWrite(*wide);
    }
}

// Gives the path with links resolved, or an empty string when it cannot be opened, is not a
// directory or does not convert to UTF-8.
std::string RealDirectoryPath(const std::string& path) {
    const std::optional<std::wstring> wide = Utf8ToWide(path);
    if (!wide || wide->empty()) return {};
    // A handle on the directory itself names it as the system resolved it.
    const HANDLE dir =
        CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) return {};
    std::wstring real(32768, L'\0');
    // On success this is the length without the terminator; when the buffer is too short it is the
    // size needed, hence the `n >= real.size()` test below.
    const DWORD n = GetFinalPathNameByHandleW(dir, real.data(), static_cast<DWORD>(real.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    BY_HANDLE_FILE_INFORMATION info{};
    // The open above succeeds on plain files too, so the attribute decides.
    const bool isDir = GetFileInformationByHandle(dir, &info) &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(dir);
    if (n == 0 || n >= real.size() || !isDir) return {};
    real.resize(n);
    // The UNC form has to be tested first because it also starts with the shorter prefix.
    // `\\?\UNC\server\share` loses 8 characters and becomes `\\server\share`; `\\?\C:\data` loses
    // 4 and becomes `C:\data`.
    if (real.starts_with(L"\\\\?\\UNC\\")) {
        real = L"\\\\" + real.substr(8);
    } else if (real.starts_with(L"\\\\?\\")) {
        real = real.substr(4);
    }
    return WideToUtf8(real).value_or("");
}

bool CreatePrivateDirectoryTree(const std::string& path) {
    const std::optional<std::wstring> wide = Utf8ToWide(path);
    if (!wide || !CreateDirectoryTree(*wide)) return false;
    // Runs after creation because it edits the list the directory already has. Only the last
    // directory of the path is edited, not the parents.
    RemoveSharedWrite(path);
    return true;
}

}  // namespace platform
