// The install directory's default, the environment as wide text, and the
// wide forms of the directory and lock calls: on Linux a name's UTF-8 bytes.
#include <cstdlib>

#include "platform/CodePage.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"

namespace platform {

// HOME wins over the user database, which is asked only when HOME is unset or empty. With neither,
// or a home that is not UTF-8, the result is empty.
std::wstring DefaultInstallDirectory() {
    const char* env = std::getenv("HOME");
    std::string home = env != nullptr ? env : "";
    if (home.empty()) home = UserHomeDirectory();
    if (home.empty()) return {};
    return Utf8ToWide(home + "/Games/kestrel52/qor").value_or(L"");
}

// Unset and empty both give nullopt, while a value that is not UTF-8 gives an empty text, so a
// caller can tell the two apart.
std::optional<std::wstring> EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return Utf8ToWide(value).value_or(L"");
}

bool IsPathSeparator(wchar_t c) { return c == L'/'; }

// "/a" and "b" give "/a/b", "/" and "b" give "/b", and an empty `dir` leaves `name` as it is.
std::wstring JoinPath(const std::wstring& dir, const std::wstring& name) {
    if (dir.empty() || IsPathSeparator(dir.back())) return dir + name;
    return dir + L'/' + name;
}

std::string NarrowPath(const std::wstring& path) { return WideToUtf8(path).value_or(""); }

std::optional<std::string> UntrustedDirectoryReason(const std::wstring& path) {
    // A path that does not convert arrives empty and is reported as not absolute.
    return UntrustedDirectoryReason(NarrowPath(path));
}

void RemoveSharedWrite(const std::wstring& path) { RemoveSharedWrite(NarrowPath(path)); }

InstanceLockResult TakeInstanceLock(const std::wstring& path) {
    const std::string bytes = NarrowPath(path);
    return bytes.empty() ? InstanceLockResult::kUnavailable : TakeInstanceLock(bytes);
}

std::optional<InstanceLockHolder> InstanceLockOwner(const std::wstring& path) {
    return InstanceLockOwner(NarrowPath(path));
}

}  // namespace platform
