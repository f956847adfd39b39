// POSIX access lists through the raw extended attributes: a version word,
// then entries of tag, permission and id, little-endian (the kernel's
// posix_acl_xattr form, the same on every file system).
#include "platform/linux/AccessLists.h"

#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace platform {
namespace {

constexpr char kAccessName[] = "system.posix_acl_access";
constexpr char kDefaultName[] = "system.posix_acl_default";

struct Entry {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id;
};

std::uint32_t Little(const unsigned char* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

// The list's entries; none when the folder has no such list. A list that
// cannot be read, or not in the known form, is one entry that lets others
// write: what cannot be judged is not trusted.
std::vector<Entry> ReadList(const std::string& folder, const char* name, bool& unreadable) {
    unreadable = false;
    std::vector<unsigned char> bytes(4096);
    for (;;) {
        const ssize_t n = lgetxattr(folder.c_str(), name, bytes.data(), bytes.size());
        if (n >= 0) {
            bytes.resize(static_cast<std::size_t>(n));
            break;
        }
        if (errno == ENODATA || errno == ENOTSUP) return {};
        if (errno != ERANGE || bytes.size() >= (1u << 20)) {
            unreadable = true;
            return {};
        }
        bytes.resize(bytes.size() * 4);
    }
    constexpr std::size_t kHeader = sizeof(posix_acl_xattr_header);
    constexpr std::size_t kEntry = sizeof(posix_acl_xattr_entry);
    if (bytes.size() < kHeader || (bytes.size() - kHeader) % kEntry != 0 ||
        Little(bytes.data(), 4) != POSIX_ACL_XATTR_VERSION) {
        unreadable = true;
        return {};
    }
    std::vector<Entry> entries;
    for (std::size_t at = kHeader; at < bytes.size(); at += kEntry) {
        const unsigned char* p = bytes.data() + at;
        entries.push_back({static_cast<std::uint16_t>(Little(p, 2)),
                           static_cast<std::uint16_t>(Little(p + 2, 2)), Little(p + 4, 4)});
    }
    return entries;
}

}  // namespace

std::optional<std::string> SharedWriteEntry(const std::string& folder, const struct stat& st,
                                            uid_t me, const std::function<bool(gid_t)>& shared) {
    for (const bool inherited : {false, true}) {
        if (inherited && !S_ISDIR(st.st_mode)) break;
        const std::string list =
            inherited ? " through its default access list" : " through its access list";
        bool unreadable = false;
        const std::vector<Entry> entries =
            ReadList(folder, inherited ? kDefaultName : kAccessName, unreadable);
        if (unreadable) return "with an access list that cannot be read";
        // The mask limits every entry but the owner's and others'.
        bool masked = true;
        for (const Entry& e : entries) {
            if (e.tag == ACL_MASK) masked = (e.perm & ACL_WRITE) != 0;
        }
        for (const Entry& e : entries) {
            if ((e.perm & ACL_WRITE) == 0) continue;
            const bool limited = e.tag == ACL_USER || e.tag == ACL_GROUP || e.tag == ACL_GROUP_OBJ;
            if (limited && !masked) continue;
            switch (e.tag) {
                case ACL_USER:
                    if (e.id != me && e.id != 0) {
                        return "writable by user " + std::to_string(e.id) + list;
                    }
                    break;
                case ACL_GROUP:
                    if (shared(e.id)) return "writable by group " + std::to_string(e.id) + list;
                    break;
                case ACL_GROUP_OBJ: {
                    // Only what is made in the folder: it gets the folder's
                    // group when the folder is set-group-id, else the maker's.
                    const gid_t group = (st.st_mode & S_ISGID) != 0 ? st.st_gid : getegid();
                    if (inherited && shared(group)) {
                        return "writable by group " + std::to_string(group) + list;
                    }
                    break;
                }
                case ACL_OTHER:
                    if (inherited) return "writable by others" + list;
                    break;
                default:
                    break;
            }
        }
    }
    return std::nullopt;
}

void RemoveAccessLists(const std::string& folder) {
    lremovexattr(folder.c_str(), kAccessName);
    lremovexattr(folder.c_str(), kDefaultName);
}

}  // namespace platform
