// The platform layer on Windows, built with mingw-w64 or MSVC.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <optional>

#include "platform.h"
#include "windows_text.h"

namespace tunerip::platform {

namespace {

constexpr UINT kShiftJisCodePage = 932;

HANDLE handle_of(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// The single bytes that code page 932 leaves without a character of its
// own; Windows gives them one of the private-use area.
bool is_unassigned_single_byte(std::uint8_t b) { return b == 0x80 || b == 0xA0 || b >= 0xFD; }

// One Shift_JIS unit in UTF-16, or nothing where code page 932 has no
// character for it.
std::optional<std::wstring> decode_unit(std::string_view unit) {
  if (unit.size() == 1 && is_unassigned_single_byte(static_cast<std::uint8_t>(unit[0]))) return {};
  wchar_t out[2];
  const int n = MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, unit.data(),
                                    static_cast<int>(unit.size()), out, 2);
  if (n <= 0) return {};
  return std::wstring(out, static_cast<std::size_t>(n));
}

// Shift_JIS text in UTF-16, each unit with no character given as `?`,
// once per byte.
std::wstring wide_from_shift_jis(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = shift_jis_unit_length(text, pos);
    const std::optional<std::wstring> unit = decode_unit(text.substr(pos, len));
    if (unit) {
      out += *unit;
    } else {
      out.append(len, L'?');
    }
    pos += len;
  }
  return out;
}

}  // namespace

std::wstring wide_from_utf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
  return out;
}

std::string utf8_from_wide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

// --- Process ----------------------------------------------------------------

void start_process() {
  // Text mode would turn each LF of the output into CR LF, and each CR LF
  // of any input into LF.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// --- Reading files ----------------------------------------------------------

FileIdentity identity_of(std::FILE* file) {
  if (file == nullptr) return {};
  const HANDLE handle = handle_of(file);
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      GetFileInformationByHandle(handle, &info) == 0)
    return {};
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, true};
}

// --- Writing files ----------------------------------------------------------

// --- File names -------------------------------------------------------------

std::string file_name_for(std::string_view disk_name) {
  std::wstring wide;
  for (std::size_t pos = 0; pos < disk_name.size();) {
    const std::size_t len = shift_jis_unit_length(disk_name, pos);
    const std::string_view unit = disk_name.substr(pos, len);
    const std::optional<std::wstring> decoded = decode_unit(unit);
    if (is_separator_unit(unit)) {
      wide.push_back(L'_');
    } else if (decoded) {
      wide += *decoded;
    } else {
      wide.append(len, L'_');
    }
    pos += len;
  }
  const std::u16string ruled = windows_name_rules(std::u16string(wide.begin(), wide.end()));
  return utf8_from_wide(std::wstring(ruled.begin(), ruled.end()));
}

std::FILE* open_file(const std::string& path, const char* mode) {
  return _wfopen(wide_from_utf8(path).c_str(), wide_from_utf8(mode).c_str());
}

// --- Console ----------------------------------------------------------------

std::string utf8_from_shift_jis(std::string_view text) {
  return utf8_from_wide(wide_from_shift_jis(text));
}

bool write_console(std::FILE* stream, std::string_view text) {
  const HANDLE handle = handle_of(stream);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == 0)
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  // A console takes UTF-16 and shows it whatever its code page. Bytes the
  // stream still buffers go first, so that lines keep their order.
  if (std::fflush(stream) != 0) return false;
  const std::wstring wide = wide_from_shift_jis(text);
  DWORD written = 0;
  return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) !=
             0 &&
         written == wide.size();
}

}  // namespace tunerip::platform
