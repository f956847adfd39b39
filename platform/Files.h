// Files and directories by wide-text name: the few file-system steps of the
// install (exists, create folders, change directory, copy, write).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace platform {

// Whether anything (file, folder, link) is at `path`.
bool PathExists(const std::wstring& path);
// Creates `path` with every missing parent; true when it exists afterwards.
bool CreateDirectoryTree(const std::wstring& path);
bool ChangeCurrentDirectory(const std::wstring& path);
// Copies `from` to `to` unless something is already at `to`, which is never
// replaced. Keeps the permission bits; a copy that fails halfway is removed.
bool CopyFileIfAbsent(const std::wstring& from, const std::wstring& to);
// Creates or truncates `path` and writes `bytes` in one go; true only when all
// were written (a partly written file stays). `runnable` files may be started
// as programs or loaded as libraries.
bool WriteWholeFile(const std::wstring& path, std::span<const unsigned char> bytes, bool runnable);
// Whether `path` itself (a link is not followed) is a regular file holding
// exactly `bytes`. Never blocks on a pipe or device of that name.
bool FileHolds(const std::wstring& path, std::span<const unsigned char> bytes);
// The name beside a file that ReplaceWholeFile writes before the rename.
inline constexpr char kFreshSuffix[] = ".new";

// Writes `bytes` to `path` + kFreshSuffix and renames that over `path`: whatever
// was at `path` (a link included) is replaced, never written through, and a
// reader sees the old or the whole new file.
bool ReplaceWholeFile(const std::wstring& path, std::span<const unsigned char> bytes,
                      bool runnable);

// The contents of `path` itself (a link is not followed) when it is a regular
// file of at most `limit` bytes; nothing otherwise. Never blocks on a pipe.
std::optional<std::string> ReadRegularFile(const std::wstring& path, std::uint64_t limit);
// Copies `from` to a new file of a random name beside `to` and renames it
// over `to`: whatever was at `to` (a link included) is replaced at once, never
// written through, and a reader sees the old or the whole new file. Keeps the
// permission bits, as CopyFileIfAbsent.
bool ReplaceWithCopy(const std::wstring& from, const std::wstring& to);

// Opens the file at `path` (file-system bytes) for reading and writing as a
// stream, never through a link: no step of a relative path (from the current
// directory) may be a link, and the file itself is a regular file. With
// `keep`, an existing regular file of this user that has no other name is
// opened as it is (`kept` true); anything else at that name (a link, a file
// with a second name or of another user) is removed, never followed, and a
// new empty file is created in its place (`kept` false). Null when neither
// works (a folder of that name, a link among the steps, no rights).
std::FILE* OpenOwnFile(const std::string& path, bool keep, bool& kept);
// Opens `path` (a narrow path, platform/CodePage.h) for appending in binary
// mode, creating it when missing; null when it cannot be opened.
std::FILE* OpenAppendFile(const std::string& path);
// Opens `path` (a narrow path) for reading in binary mode; null when it
// cannot be opened.
std::FILE* OpenReadFile(const std::string& path);
// Removes the file (never a folder) at `path` (a narrow path); false when
// nothing was removed.
bool RemoveFile(const std::string& path);
// Empties the open file `file` and puts its position at the start.
bool EmptyOpenFile(std::FILE* file);

}  // namespace platform
