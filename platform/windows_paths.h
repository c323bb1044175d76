// Paths as the Windows file-system calls take them. Without the
// longPathAware manifest and the system's LongPathsEnabled setting, which
// is off unless someone turns it on, a call refuses a path of MAX_PATH
// characters or more (a folder to be made, some 12 fewer); a path in the
// \\?\ form reaches 32,767 characters on any Windows. The system takes such
// a path as it stands: it must be absolute, with `\` alone, and without the
// `.` and `..` steps and the trailing dots and spaces that it otherwise
// reads away, all of which GetFullPathNameW does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tunerip::platform {

// What a path names, for the length at which it becomes long.
enum class PathUse {
  kFolder,  // a folder to make: CreateDirectoryW keeps room for an 8.3 name
  kFile,    // anything else
};

// The lengths, in UTF-16 units, from which a path needs the \\?\ form.
inline constexpr std::size_t kLongFolderPath = 248;
inline constexpr std::size_t kLongFilePath = 260;  // MAX_PATH, which counts the terminator

// The form of `full`, a path as GetFullPathNameW gives it, that a call
// takes: `full` itself while it is shorter than the length for `use`;
// after that "\\?\" and `full`, or for a UNC path "\\server\share\..."
// "\\?\UNC\server\share\...". A path already in the \\?\ or the \\.\ form
// stays as it is.
std::wstring long_path_form(std::wstring_view full, PathUse use);

// The full path of `path` (GetFullPathNameW's result); empty where there
// is none.
std::wstring full_wide_path(const std::wstring& path);

// What a file-system call is given for `path` (UTF-8, as the tool hands
// paths to this layer): the path as given while its full path is short,
// so that the system reads it as it always has, and long_path_form() of
// the full path once that is long, which then means what the path as
// given would mean without the limit.
std::wstring system_path(std::string_view path, PathUse use);
std::wstring system_path(const std::wstring& path, PathUse use);

}  // namespace tunerip::platform
