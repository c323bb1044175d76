// Paths as the Windows file-system calls take them (windows_paths.h).
#include "windows_paths.h"

#include <windows.h>

#include "windows_text.h"

namespace tunerip::platform {

namespace {

// A path in one of these forms goes to the system as it stands.
constexpr std::wstring_view kVerbatimPrefix = L"\\\\?\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
// "\\server\share\..." is "\\?\UNC\server\share\..." in the long form.
constexpr std::wstring_view kUncPrefix = L"\\\\";
constexpr std::wstring_view kVerbatimUncPrefix = L"\\\\?\\UNC\\";

bool is_verbatim(std::wstring_view path) {
  return path.starts_with(kVerbatimPrefix) || path.starts_with(kDevicePrefix);
}

std::size_t long_from(PathUse use) {
  return use == PathUse::kFolder ? kLongFolderPath : kLongFilePath;
}

}  // namespace

std::wstring long_path_form(std::wstring_view full, PathUse use) {
  if (full.size() < long_from(use) || is_verbatim(full)) return std::wstring(full);
  std::wstring form;
  if (full.starts_with(kUncPrefix)) {
    form.reserve(kVerbatimUncPrefix.size() + full.size() - kUncPrefix.size());
    form.append(kVerbatimUncPrefix).append(full.substr(kUncPrefix.size()));
  } else {
    form.reserve(kVerbatimPrefix.size() + full.size());
    form.append(kVerbatimPrefix).append(full);
  }
  return form;
}

std::wstring full_wide_path(const std::wstring& path) {
  // Room for a short path first; a longer one is told how much it needs
  // (with the terminator), and the current folder may change in between,
  // so the call is made until the path fits.
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    // The string's own terminator is room for one more.
    const DWORD room = static_cast<DWORD>(full.size()) + 1;
    const DWORD n = GetFullPathNameW(path.c_str(), room, full.data(), nullptr);
    if (n == 0) return {};
    if (n < room) {
      full.resize(n);
      return full;
    }
    full.resize(n);
  }
}

std::wstring system_path(const std::wstring& path, PathUse use) {
  if (path.empty() || is_verbatim(path)) return path;
  const std::wstring full = full_wide_path(path);
  if (full.size() < long_from(use)) return path;
  return long_path_form(full, use);
}

std::wstring system_path(std::string_view path, PathUse use) {
  return system_path(wide_from_utf8(path), use);
}

}  // namespace tunerip::platform
