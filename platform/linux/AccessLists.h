// The POSIX access lists of a folder, read from its extended attributes in
// the kernel's own form, for the directory trust check (Paths.cpp).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace platform {

// The first entry of the folder's access list, or of its default list (what
// entries made in it inherit), that lets a user other than `me` and root, or
// a group `shared` says others belong to, add, remove or rename entries:
// "user 65534 through its access list", "others through its default access
// list". Nothing when no entry does, or the folder has no lists. `st` is the
// folder's own lstat. The owner's and the owning group's rights of the access
// list are its mode bits, which the caller checks.
std::optional<std::string> SharedWriteEntry(const std::string& folder, const struct stat& st,
                                            uid_t me, const std::function<bool(gid_t)>& shared);

// Takes both lists off a folder the launcher has just made, so that it
// inherits nothing from the folder above it.
void RemoveAccessLists(const std::string& folder);

}  // namespace platform
