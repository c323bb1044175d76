// The platform layer on Windows, built with mingw-w64 or MSVC.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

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

namespace {

// The file a console event must remove: the output being written, under
// its temporary name or under its own name while it is new and incomplete.
// The handler runs on a thread of its own, so the path is complete before
// the flag says so. Output files are opened for sharing with a delete, so
// the name goes at once and the bytes when the process ends.
constexpr std::size_t kPathCapacity = 32'768;
wchar_t interrupt_path[kPathCapacity];
std::atomic<bool> interrupt_removes{false};

BOOL WINAPI on_console_event(DWORD /*event*/) {
  if (interrupt_removes.load(std::memory_order_acquire)) DeleteFileW(interrupt_path);
  // Not handled: the system ends the process as the event would have.
  return FALSE;
}

bool remove_on_interrupt(const std::wstring& path) {
  if (path.size() >= kPathCapacity) return false;
  path.copy(interrupt_path, path.size());
  interrupt_path[path.size()] = L'\0';
  interrupt_removes.store(true, std::memory_order_release);
  return true;
}

void keep_on_interrupt() { interrupt_removes.store(false, std::memory_order_release); }

}  // namespace

void start_process() {
  // Text mode would turn each LF of the output into CR LF, and each CR LF
  // of any input into LF.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // Ctrl+C, Ctrl+Break and closing the console window.
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

// --- Reading files ----------------------------------------------------------

namespace {

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The longest read or write asked of the system at once.
constexpr DWORD kMaxTransfer = DWORD{1} << 30;

FileIdentity identity_of_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr ||
      GetFileType(handle) != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &info) == 0)
    return {};
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, true};
}

}  // namespace

InputFile InputFile::open(const char* path) {
  InputFile file;
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
  const HANDLE handle = CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return file;
  file.handle_ = reinterpret_cast<std::intptr_t>(handle);
  file.seekable_ = GetFileType(handle) == FILE_TYPE_DISK;
  file.owned_ = true;
  return file;
}

InputFile InputFile::standard_input() {
  InputFile file;
  const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return file;
  file.handle_ = reinterpret_cast<std::intptr_t>(handle);
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    // Read from where the stream stands, as a program reading it forward
    // would.
    LARGE_INTEGER here{};
    file.seekable_ = SetFilePointerEx(handle, LARGE_INTEGER{}, &here, FILE_CURRENT) != 0;
    file.start_ = file.seekable_ ? here.QuadPart : 0;
  }
  return file;
}

void InputFile::close() {
  if (owned_ && handle_ != kNoHandle) CloseHandle(as_handle(handle_));
  handle_ = kNoHandle;
  owned_ = false;
}

FileIdentity InputFile::identity() const {
  return is_open() ? identity_of_handle(as_handle(handle_)) : FileIdentity{};
}

int InputFile::read_at(std::int64_t position, std::uint8_t* dest, int len) const {
  if (!is_open() || position < 0 || len < 0 ||
      position > std::numeric_limits<std::int64_t>::max() - start_ - len)
    return -1;
  int done = 0;
  while (done < len) {
    const auto at = static_cast<std::uint64_t>(start_ + position + done);
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFF'FFFFU);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (ReadFile(as_handle(handle_), dest + done, static_cast<DWORD>(len - done), &got, &where) ==
        0) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<int>(got);
  }
  return done;
}

// Not const: each read moves the file on.
// NOLINTNEXTLINE(readability-make-member-function-const)
int InputFile::read_forward(std::uint8_t* dest, int len) {
  if (!is_open() || len < 0) return -1;
  DWORD got = 0;
  if (ReadFile(as_handle(handle_), dest, static_cast<DWORD>(len), &got, nullptr) == 0) {
    // The writing end of a pipe has closed: the end of the stream.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return static_cast<int>(got);
}

ScratchFile ScratchFile::create() {
  ScratchFile file;
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return file;
  // GetTempFileNameW makes an empty file of a new name; opened again to be
  // removed when closed, and removed here if that fails.
  wchar_t name[MAX_PATH];
  if (GetTempFileNameW(folder, L"tun", 0, name) == 0) return file;
  const HANDLE handle =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
    return file;
  }
  // Bytes never written then take no room: without this, a write far past
  // the end has the system write zeros up to it first. A file system that
  // knows no sparse files (FAT) only costs the room.
  DWORD unused = 0;
  DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
  file.handle_ = reinterpret_cast<std::intptr_t>(handle);
  return file;
}

void ScratchFile::close() {
  if (handle_ != kNoHandle) CloseHandle(as_handle(handle_));
  handle_ = kNoHandle;
}

// Not const: it changes the file.
// NOLINTNEXTLINE(readability-make-member-function-const)
bool ScratchFile::write_at(std::int64_t position, const std::uint8_t* data, int len) {
  if (!is_open() || position < 0 || len < 0 ||
      position > std::numeric_limits<std::int64_t>::max() - len)
    return false;
  int done = 0;
  while (done < len) {
    const auto at = static_cast<std::uint64_t>(position + done);
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFF'FFFFU);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD written = 0;
    if (WriteFile(as_handle(handle_), data + done, static_cast<DWORD>(len - done), &written,
                  &where) == 0 ||
        written == 0)
      return false;
    done += static_cast<int>(written);
  }
  return true;
}

int ScratchFile::read_at(std::int64_t position, std::uint8_t* dest, int len) const {
  if (!is_open() || position < 0 || len < 0 ||
      position > std::numeric_limits<std::int64_t>::max() - len)
    return -1;
  int done = 0;
  while (done < len) {
    const auto at = static_cast<std::uint64_t>(position + done);
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFF'FFFFU);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (ReadFile(as_handle(handle_), dest + done, static_cast<DWORD>(len - done), &got, &where) ==
        0) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<int>(got);
  }
  return done;
}

// --- Writing files ----------------------------------------------------------

namespace {

// Names tried for a temporary file before giving up: each is taken only if
// nothing has it, and only a stray file left by a killed run could.
constexpr int kTemporaryAttempts = 100;

// A new file, created only where nothing has the name. Shared for a
// delete, so that a console event can remove it while it is open.
HANDLE create_new(const std::wstring& name) {
  return CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool already_exists(DWORD error) {
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

// A name of a file being finished beside the one it will replace, in the
// same folder so that the move is a rename.
std::wstring temporary_name(int attempt) {
  return L".tunerip-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt) +
         L".tmp";
}

}  // namespace

FileIdentity identity_of_name(const std::string& name) {
  // FILE_FLAG_BACKUP_SEMANTICS opens a directory too; no access is asked.
  const HANDLE handle = CreateFileW(wide_from_utf8(name).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const FileIdentity identity = identity_of_handle(handle);
  CloseHandle(handle);
  return identity;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::create(const std::string& name, const FileIdentity& keep) {
  discard();
  if (name.empty()) return false;
  const std::wstring wide_name = wide_from_utf8(name);
  HANDLE handle = create_new(wide_name);
  if (handle != INVALID_HANDLE_VALUE) {
    if (!remove_on_interrupt(wide_name)) {
      CloseHandle(handle);
      DeleteFileW(wide_name.c_str());
      return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    name_ = name;
    return true;
  }
  if (!already_exists(GetLastError())) return false;

  const DWORD attributes = GetFileAttributesW(wide_name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return false;
  if (keep.known && identity_of_name(name) == keep) return false;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::wstring temporary = temporary_name(attempt);
    handle = create_new(temporary);
    if (handle != INVALID_HANDLE_VALUE) {
      remove_on_interrupt(temporary);
      handle_ = reinterpret_cast<std::intptr_t>(handle);
      name_ = name;
      temporary_ = utf8_from_wide(temporary);
      return true;
    }
    if (!already_exists(GetLastError())) return false;
  }
  return false;
}

bool OutputFile::write(const std::uint8_t* data, std::size_t size) {
  if (handle_ == kNoHandle || failed_) return false;
  while (size > 0) {
    const DWORD ask = size < kMaxTransfer ? static_cast<DWORD>(size) : kMaxTransfer;
    DWORD written = 0;
    if (WriteFile(as_handle(handle_), data, ask, &written, nullptr) == 0 || written == 0) {
      failed_ = true;
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool OutputFile::commit() {
  if (handle_ == kNoHandle) return false;
  if (failed_) {
    discard();
    return false;
  }
  const bool closed = CloseHandle(as_handle(handle_)) != 0;
  handle_ = kNoHandle;
  const std::wstring written = wide_from_utf8(temporary_.empty() ? name_ : temporary_);
  const bool ok =
      closed && (temporary_.empty() || MoveFileExW(written.c_str(), wide_from_utf8(name_).c_str(),
                                                   MOVEFILE_REPLACE_EXISTING) != 0);
  if (!ok) DeleteFileW(written.c_str());
  keep_on_interrupt();
  name_.clear();
  temporary_.clear();
  return ok;
}

void OutputFile::discard() {
  if (handle_ != kNoHandle) {
    CloseHandle(as_handle(handle_));
    handle_ = kNoHandle;
    DeleteFileW(wide_from_utf8(temporary_.empty() ? name_ : temporary_).c_str());
    keep_on_interrupt();
  }
  name_.clear();
  temporary_.clear();
  failed_ = false;
}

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
