// The platform layer on Windows, built with mingw-w64 or MSVC.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shlwapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "name_hash.h"
#include "platform_console.h"
#include "platform_files.h"
#include "platform_process.h"
#include "platform_text.h"
#include "windows_paths.h"
#include "windows_text.h"

namespace tunerip::platform {

namespace {

constexpr UINT kShiftJisCodePage = 932;

HANDLE handle_of(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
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
// The handler runs on a thread of its own and takes the lock an
// InterruptGuard holds, so it sees the note whole and as the guard left it;
// it never gives the lock back, so that no file is begun while the process
// ends. Output files are opened for sharing with a delete, so the name
// goes at once and the bytes when the process ends.
constexpr std::size_t kPathCapacity = 32'768;
wchar_t interrupt_path[kPathCapacity];
bool interrupt_removes = false;
SRWLOCK interrupt_lock = SRWLOCK_INIT;

BOOL WINAPI on_console_event(DWORD /*event*/) {
  AcquireSRWLockExclusive(&interrupt_lock);
  if (interrupt_removes) DeleteFileW(interrupt_path);
  // The lines still buffered go out, as the end of the process would not
  // write them. The stream's own lock waits for a line being written:
  // each goes in whole, so standard output ends with a whole line, though
  // a buffer that filled sent part of the last one out before.
  std::fflush(stdout);
  // Not handled: the system ends the process as the event would have.
  return FALSE;
}

}  // namespace

InterruptGuard::InterruptGuard() { AcquireSRWLockExclusive(&interrupt_lock); }

InterruptGuard::~InterruptGuard() { ReleaseSRWLockExclusive(&interrupt_lock); }

// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
bool InterruptGuard::remove_on_interrupt(const Folder& folder, const std::string& name) {
  // The folder is held where it is: its path still leads to it.
  const std::wstring wide = system_path(folder.path_of(name), PathUse::kFile);
  if (wide.size() >= kPathCapacity) return false;
  wide.copy(interrupt_path, wide.size());
  interrupt_path[wide.size()] = L'\0';
  interrupt_removes = true;
  return true;
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
void InterruptGuard::keep_on_interrupt() { interrupt_removes = false; }

// A folder that holds a file removed by the handler is not empty until
// the process has ended, and the folder held open cannot be removed: the
// folders stay.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
bool InterruptGuard::remove_folders_on_interrupt(const std::vector<std::string>& /*made*/) {
  return true;
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
void InterruptGuard::keep_folders_on_interrupt() {}

unsigned long process_id() { return GetCurrentProcessId(); }

Documentation documentation() { return Documentation::kReadmeFile; }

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

// Reads len bytes from byte `at` of the file on, or fewer where the file
// ends first. -1 where a read fails, with the system's error in `error`.
int read_at_offset(HANDLE handle, std::uint64_t at, std::uint8_t* dest, int len, DWORD& error) {
  int done = 0;
  while (done < len) {
    const std::uint64_t here = at + static_cast<std::uint64_t>(done);
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(here & 0xFFFF'FFFFU);
    where.OffsetHigh = static_cast<DWORD>(here >> 32);
    DWORD got = 0;
    if (ReadFile(handle, dest + done, static_cast<DWORD>(len - done), &got, &where) == 0) {
      const DWORD failure = GetLastError();
      if (failure == ERROR_HANDLE_EOF) break;
      error = failure;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<int>(got);
  }
  return done;
}

}  // namespace

InputFile InputFile::open(const char* path, SystemError& error) {
  InputFile file;
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open: access is
  // denied, which says nothing of why.
  const std::wstring wide = system_path(path, PathUse::kFile);
  const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = SystemError{GetLastError()};
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      error = SystemError{ERROR_DIRECTORY};
    return file;
  }
  file.handle_ = reinterpret_cast<std::intptr_t>(handle);
  file.seekable_ = GetFileType(handle) == FILE_TYPE_DISK;
  file.owned_ = true;
  return file;
}

InputFile InputFile::standard_input(SystemError& error) {
  InputFile file;
  const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
    error = SystemError{ERROR_INVALID_HANDLE};
    return file;
  }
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
      position > std::numeric_limits<std::int64_t>::max() - start_ - len) {
    read_error_ = SystemError{ERROR_INVALID_PARAMETER};
    return -1;
  }
  DWORD error = 0;
  const int done = read_at_offset(as_handle(handle_), static_cast<std::uint64_t>(start_ + position),
                                  dest, len, error);
  if (done < 0) read_error_ = SystemError{error};
  return done;
}

// Not const: each read moves the file on.
// NOLINTNEXTLINE(readability-make-member-function-const)
int InputFile::read_forward(std::uint8_t* dest, int len) {
  if (!is_open() || len < 0) {
    read_error_ = SystemError{ERROR_INVALID_PARAMETER};
    return -1;
  }
  DWORD got = 0;
  if (ReadFile(as_handle(handle_), dest, static_cast<DWORD>(len), &got, nullptr) == 0) {
    // The writing end of a pipe has closed: the end of the stream.
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE) return 0;
    read_error_ = SystemError{error};
    return -1;
  }
  return static_cast<int>(got);
}

namespace {

// The user's folder for temporary files (GetTempPathW), with a separator
// at its end; empty, with `error`, where the system cannot give it.
std::wstring temporary_folder(SystemError& error) {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) {
    error = SystemError{length == 0 ? GetLastError() : ERROR_BUFFER_OVERFLOW};
    return {};
  }
  return std::wstring(folder, length);
}

}  // namespace

std::string scratch_folder() {
  SystemError ignored;
  const std::wstring folder = temporary_folder(ignored);
  if (folder.empty()) return {};
  std::wstring_view path(folder);
  // "C:\" keeps its separator: without it, it would name the drive's
  // current folder.
  constexpr std::size_t kRootLength = 3;
  if (path.size() > kRootLength && (path.back() == L'\\' || path.back() == L'/'))
    path.remove_suffix(1);
  return utf8_from_wide(path);
}

ScratchFile ScratchFile::create() {
  ScratchFile file;
  const std::wstring folder = temporary_folder(file.error_);
  if (folder.empty()) return file;
  // GetTempFileNameW makes an empty file of a new name; opened again to be
  // removed when closed, and removed here if that fails.
  wchar_t name[MAX_PATH];
  if (GetTempFileNameW(folder.c_str(), L"tun", 0, name) == 0) {
    file.error_ = SystemError{GetLastError()};
    return file;
  }
  const HANDLE handle =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    file.error_ = SystemError{GetLastError()};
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
      position > std::numeric_limits<std::int64_t>::max() - len) {
    error_ = SystemError{ERROR_INVALID_PARAMETER};
    return false;
  }
  int done = 0;
  while (done < len) {
    const auto at = static_cast<std::uint64_t>(position + done);
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFF'FFFFU);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD written = 0;
    const bool wrote = WriteFile(as_handle(handle_), data + done, static_cast<DWORD>(len - done),
                                 &written, &where) != 0;
    if (!wrote || written == 0) {
      error_ = wrote ? SystemError{ERROR_WRITE_FAULT} : SystemError{GetLastError()};
      return false;
    }
    done += static_cast<int>(written);
  }
  return true;
}

int ScratchFile::read_at(std::int64_t position, std::uint8_t* dest, int len) const {
  if (!is_open() || position < 0 || len < 0 ||
      position > std::numeric_limits<std::int64_t>::max() - len) {
    error_ = SystemError{ERROR_INVALID_PARAMETER};
    return -1;
  }
  DWORD error = 0;
  const int done =
      read_at_offset(as_handle(handle_), static_cast<std::uint64_t>(position), dest, len, error);
  if (done < 0) error_ = SystemError{error};
  return done;
}

// --- Writing files ----------------------------------------------------------

namespace {

SystemError last_error() { return SystemError{GetLastError()}; }

}  // namespace

std::vector<LANGID> message_languages() {
  return {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), GetUserDefaultUILanguage(),
          GetSystemDefaultUILanguage()};
}

std::wstring system_message(DWORD code, std::span<const LANGID> languages) {
  // Language 0 last: the system's own choice among the languages it has
  // the message in.
  std::vector<LANGID> asked(languages.begin(), languages.end());
  asked.push_back(0);
  for (const LANGID language : asked) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text != nullptr ? text : L"", text != nullptr ? n : 0);
    if (text != nullptr) LocalFree(text);
    // The system ends its messages with a line break and often a full
    // stop, in Japanese an ideographic one.
    constexpr wchar_t kIdeographicFullStop = L'\u3002';
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.' ||
            message.back() == L' ' || message.back() == kIdeographicFullStop))
      message.pop_back();
    if (!message.empty()) return message;
  }
  return {};
}

std::string error_text(SystemError error) {
  const std::wstring message = system_message(static_cast<DWORD>(error.code), message_languages());
  if (message.empty()) return "error " + std::to_string(error.code);
  return utf8_from_wide(message);
}

bool is_name_taken(SystemError error) {
  return error.code == ERROR_FILE_EXISTS || error.code == ERROR_ALREADY_EXISTS;
}

bool is_folder_error(SystemError error) { return error.code == ERROR_DIRECTORY; }

bool is_name_refused(SystemError error) {
  return error.code == ERROR_INVALID_NAME || error.code == ERROR_FILENAME_EXCED_RANGE;
}

SystemError name_error(const std::string& path) {
  if (GetFileAttributesW(system_path(path, PathUse::kFile).c_str()) != INVALID_FILE_ATTRIBUTES)
    return {};
  const SystemError error = last_error();
  return is_name_refused(error) ? error : SystemError{};
}

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The folder above `path`: up to its last separator, trailing ones left
// out; empty when there is none.
std::wstring parent_of(const std::wstring& path) {
  std::size_t end = path.size();
  while (end > 0 && is_separator(path[end - 1])) --end;
  while (end > 0 && !is_separator(path[end - 1])) --end;
  while (end > 1 && is_separator(path[end - 1])) --end;
  return path.substr(0, end);
}

}  // namespace

bool is_not_a_folder(SystemError error) { return error.code == ERROR_DIRECTORY; }

namespace {

// Makes `path` and the missing folders above it, each one made added to
// `made` outermost first. True when `path` is there at the end, whatever
// it is: what has the name is the caller's to look at.
bool make_wide_path(const std::wstring& path, std::vector<std::string>& made, SystemError& error) {
  auto make_one = [&] {
    if (CreateDirectoryW(system_path(path, PathUse::kFolder).c_str(), nullptr) != 0) {
      made.push_back(utf8_from_wide(path));
      return true;
    }
    error = last_error();
    return error.code == ERROR_ALREADY_EXISTS;
  };
  if (make_one()) return true;
  if (error.code != ERROR_PATH_NOT_FOUND) return false;
  const std::wstring parent = parent_of(path);
  if (parent.empty() || parent == path || !make_wide_path(parent, made, error)) return false;
  return make_one();
}

// Whether a path that cannot be opened is kept from being a folder by
// something else: a link to nothing at its own name, or a file at the
// nearest part of it that exists.
bool stands_in_the_way(const std::wstring& path) {
  for (std::wstring part = path; !part.empty(); part = parent_of(part)) {
    const DWORD attributes = GetFileAttributesW(system_path(part, PathUse::kFile).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (parent_of(part) == part) return false;
      continue;
    }
    return part == path || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  return false;
}

}  // namespace

Folder Folder::open(const std::string& path, SystemError& error) {
  Folder folder;
  // The path as the system reads it, taken once and used for every file
  // in the folder: its full path, in which the system has read away a
  // last dot or space of the folder's own name ("out " opens "out"), which
  // it would keep in a path through the folder ("out \PROG" is not found).
  const std::string full = path.empty() ? path : full_path(path);
  const std::wstring wide = system_path(full.empty() ? "." : full, PathUse::kFile);
  // No delete shared: while the handle is open the folder cannot be moved,
  // renamed or removed. FILE_FLAG_BACKUP_SEMANTICS opens a directory; links
  // on the way are followed.
  const HANDLE handle =
      CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = last_error();
    if ((error.code == ERROR_FILE_NOT_FOUND || error.code == ERROR_PATH_NOT_FOUND) &&
        stands_in_the_way(wide))
      error = SystemError{ERROR_DIRECTORY};
    return folder;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error = SystemError{ERROR_DIRECTORY};
    CloseHandle(handle);
    return folder;
  }
  folder.handle_ = reinterpret_cast<std::intptr_t>(handle);
  folder.path_ = full;
  return folder;
}

Folder Folder::make(const std::string& path, std::vector<std::string>& made, SystemError& error) {
  if (path.empty()) return open(path, error);
  // Made and opened by one full path, as open() takes it.
  const std::string full = full_path(path);
  if (!make_wide_path(wide_from_utf8(full), made, error)) {
    // A file on the way: CreateDirectoryW finds no path through it.
    if (error.code == ERROR_PATH_NOT_FOUND || error.code == ERROR_DIRECTORY) {
      SystemError beside;
      if (!open(full, beside).is_open() && is_not_a_folder(beside)) error = beside;
    }
    return {};
  }
  return open(full, error);
}

Folder Folder::find(const std::string& path, SystemError& error) {
  Folder folder = open(path, error);
  if (folder.is_open() || is_not_a_folder(error)) return folder;
  error = {};
  // The nearest part of the path that exists, and the parts below it that
  // make() would make: each a name the system takes, no longer than the
  // file system takes (a longer one is refused as a name,
  // ERROR_INVALID_NAME).
  const std::wstring full = full_wide_path(wide_from_utf8(path.empty() ? "." : path));
  std::wstring head = full;
  while (!head.empty() &&
         GetFileAttributesW(system_path(head, PathUse::kFile).c_str()) == INVALID_FILE_ATTRIBUTES) {
    const std::wstring parent = parent_of(head);
    if (parent == head) break;
    head = parent;
  }
  // The longest name NTFS, exFAT and FAT's long names take, in UTF-16
  // units. (Asking the volume, GetVolumeInformationW, costs a look at
  // the drive that wine complains of.)
  constexpr std::size_t kLongestName = 255;
  for (std::size_t start = head.size(); start < full.size();) {
    while (start < full.size() && is_separator(full[start])) ++start;
    std::size_t end = start;
    while (end < full.size() && !is_separator(full[end])) ++end;
    if (end == start) break;
    const std::wstring part_path = full.substr(0, end);
    error = platform::name_error(utf8_from_wide(part_path));
    if (error.code == 0 && end - start > kLongestName) error = SystemError{ERROR_INVALID_NAME};
    if (error.code != 0) return folder;
    start = end;
  }
  return folder;
}

void Folder::close() {
  if (handle_ != kNoHandle) CloseHandle(as_handle(handle_));
  handle_ = kNoHandle;
}

FileIdentity Folder::identity() const {
  return is_open() ? identity_of_handle(as_handle(handle_)) : FileIdentity{};
}

namespace {

// A move over a read-only file fails with access denied, where POSIX
// replaces it as mv does; the attribute is cleared only for the move, and
// put back if the move fails.
bool replace_file(const std::string& from, const std::string& to, SystemError& error) {
  const std::wstring wide_from = system_path(from, PathUse::kFile);
  const std::wstring wide_to = system_path(to, PathUse::kFile);
  const DWORD attributes = GetFileAttributesW(wide_to.c_str());
  const bool read_only = attributes != INVALID_FILE_ATTRIBUTES &&
                         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                         (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only &&
      SetFileAttributesW(wide_to.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) == 0) {
    error = last_error();
    return false;
  }
  if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
  error = last_error();
  if (read_only) SetFileAttributesW(wide_to.c_str(), attributes);
  return false;
}

bool remove_file(const std::string& path) {
  return DeleteFileW(system_path(path, PathUse::kFile).c_str()) != 0;
}

}  // namespace

// The files are named by their full path under the folder, which the
// handle keeps where it is.
NewFile Folder::create(const std::string& name, SystemError& error) const {
  NewFile file;
  // Shared for a delete, so that a console event can remove it while it is
  // open.
  const HANDLE handle = CreateFileW(system_path(path_of(name), PathUse::kFile).c_str(),
                                    GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = last_error();
  } else {
    file.handle_ = reinterpret_cast<std::intptr_t>(handle);
  }
  return file;
}

bool Folder::replace(const std::string& from, const std::string& to, SystemError& error) const {
  return replace_file(path_of(from), path_of(to), error);
}

bool Folder::remove(const std::string& name) const { return remove_file(path_of(name)); }

bool Folder::is_folder(const std::string& name) const { return platform::is_folder(path_of(name)); }

SystemError Folder::name_error(const std::string& name) const {
  return platform::name_error(path_of(name));
}

FileIdentity Folder::identity_of(const std::string& name) const {
  return identity_of_name(path_of(name));
}

namespace {

// The path of `name` in the folder `folder`: "C:" and a name stay drive
// C's current folder's, as the path they came from named it.
std::string child_path(const std::string& folder, const std::string& name) {
  constexpr std::size_t kDriveLength = 2;
  if (folder.size() == kDriveLength && folder[1] == ':') return folder + name;
  return path_in_folder(folder, name);
}

}  // namespace

// The folder held open cannot be moved: the path under it leads where it
// did.
Folder Folder::open_folder(const std::string& name, SystemError& error) const {
  return open(child_path(path_, name), error);
}

Folder Folder::make_folder(const std::string& name, bool& made, SystemError& error) const {
  const std::string path = child_path(path_, name);
  made = CreateDirectoryW(system_path(path, PathUse::kFolder).c_str(), nullptr) != 0;
  if (!made) {
    const SystemError failed = last_error();
    if (failed.code != ERROR_ALREADY_EXISTS) {
      error = failed;
      return {};
    }
  }
  return open(path, error);
}

bool Folder::remove_folder(const std::string& name) const {
  return RemoveDirectoryW(system_path(child_path(path_, name), PathUse::kFile).c_str()) != 0;
}

void remove_empty_folders(const std::vector<std::string>& made) {
  // RemoveDirectoryW takes only an empty folder; the folders above one that
  // stays hold it, so the first that stays ends the walk.
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    if (RemoveDirectoryW(system_path(*it, PathUse::kFile).c_str()) == 0) return;
  }
}

std::size_t name_start(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  if (separator != std::string::npos) return separator + 1;
  // "C:game.d88" names game.d88 in drive C's current folder.
  constexpr std::size_t kDriveColon = 1;
  return path.size() > kDriveColon && path[kDriveColon] == ':' ? kDriveColon + 1 : 0;
}

std::string path_in_folder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '\\' || folder.back() == '/' ? folder + name : folder + '\\' + name;
}

std::string full_path(const std::string& path) {
  const std::wstring full = full_wide_path(wide_from_utf8(path.empty() ? "." : path));
  if (full.empty()) return path.empty() ? "." : path;
  return utf8_from_wide(full);
}

namespace {

// The path of the folder `path` names as the system finds it, through no
// link; empty when it cannot be opened.
std::wstring final_folder_path(const std::wstring& path) {
  // FILE_FLAG_BACKUP_SEMANTICS opens a directory; no access is asked.
  const HANDLE handle = CreateFileW(system_path(path, PathUse::kFile).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring final;
  for (DWORD room = MAX_PATH;;) {
    final.resize(room);
    const DWORD n = GetFinalPathNameByHandleW(handle, final.data(), room,
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) {
      final.clear();
      break;
    }
    if (n < room) {
      final.resize(n);
      break;
    }
    room = n + 1;
  }
  CloseHandle(handle);
  // The final path comes as \\?\C:\... or \\?\UNC\server\...; the paths
  // the tool is given read C:\... and \\server\....
  constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
  constexpr std::wstring_view kLocal = L"\\\\?\\";
  if (final.starts_with(kUnc)) return L"\\\\" + final.substr(kUnc.size());
  if (final.starts_with(kLocal)) return final.substr(kLocal.size());
  return final;
}

}  // namespace

std::string resolved_folder(const std::string& path) {
  // GetFullPathNameW takes out the "." and ".." parts and repeated
  // separators, as the system itself reads a path; the longest part of it
  // that exists is then found through no link, and the rest kept as given.
  const std::wstring full = wide_from_utf8(full_path(path));
  std::wstring head = full;
  while (!head.empty()) {
    const std::wstring final = final_folder_path(head);
    if (!final.empty()) return utf8_from_wide(final + full.substr(head.size()));
    std::wstring parent = parent_of(head);
    if (parent == head) break;
    // "C:" alone would be drive C's current folder, not its root.
    constexpr std::size_t kDriveLength = 2;
    if (parent.size() == kDriveLength && parent[1] == L':') parent += L'\\';
    head = std::move(parent);
  }
  return utf8_from_wide(full);
}

std::string link_target(const std::string& /*path*/) { return {}; }

FileIdentity identity_of_name(const std::string& path) {
  // FILE_FLAG_BACKUP_SEMANTICS opens a directory too; no access is asked.
  const HANDLE handle = CreateFileW(system_path(path, PathUse::kFile).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const FileIdentity identity = identity_of_handle(handle);
  CloseHandle(handle);
  return identity;
}

bool is_folder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(system_path(path, PathUse::kFile).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::string> files_in_folder(const std::string& path, SystemError& error) {
  std::vector<std::wstring> wide;
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileExW(system_path(path_in_folder(path, "*"), PathUse::kFile).c_str(),
                       FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    error = last_error();
    return {};
  }
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      wide.emplace_back(found.cFileName);
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
  std::sort(wide.begin(), wide.end(), [](const std::wstring& a, const std::wstring& b) {
    return StrCmpLogicalW(a.c_str(), b.c_str()) < 0;
  });
  std::vector<std::string> names;
  names.reserve(wide.size());
  for (const std::wstring& name : wide) names.push_back(utf8_from_wide(name));
  return names;
}

namespace {

// `path` with each of its folders under its long name, as Explorer shows
// it ("C:\Users\RUNNER~1" is "C:\Users\runneradmin"); as it is where
// the system cannot say.
std::wstring long_name_path(const std::wstring& path) {
  const DWORD size = GetLongPathNameW(path.c_str(), nullptr, 0);
  if (size == 0) return path;
  std::wstring name(size, L'\0');
  const DWORD length = GetLongPathNameW(path.c_str(), name.data(), size);
  if (length == 0 || length >= size) return path;
  name.resize(length);
  return name;
}

}  // namespace

bool is_in_temporary_folder(const std::string& path) {
  SystemError ignored;
  const std::wstring folder = temporary_folder(ignored);
  if (folder.empty()) return false;
  std::wstring temporary = long_name_path(full_wide_path(folder));
  const std::wstring full = long_name_path(full_wide_path(wide_from_utf8(path)));
  if (temporary.empty() || full.empty()) return false;
  if (!is_separator(temporary.back())) temporary += L'\\';
  // Names differ in case alone on Windows as one.
  const int compared = static_cast<int>(temporary.size());
  return full.size() > temporary.size() &&
         CompareStringOrdinal(full.c_str(), compared, temporary.c_str(), compared, TRUE) ==
             CSTR_EQUAL;
}

// Not const: each write moves the file on.
// NOLINTNEXTLINE(readability-make-member-function-const)
bool NewFile::write_all(const std::uint8_t* data, std::size_t size, SystemError& error) {
  if (!is_open()) return false;
  while (size > 0) {
    const DWORD ask = size < kMaxTransfer ? static_cast<DWORD>(size) : kMaxTransfer;
    DWORD written = 0;
    if (WriteFile(as_handle(handle_), data, ask, &written, nullptr) == 0) {
      error = last_error();
      return false;
    }
    if (written == 0) {
      error = SystemError{ERROR_WRITE_FAULT};
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool NewFile::write_slices(std::span<const ByteSlice> slices, SystemError& error) {
  if (!is_open()) return false;
  // Small slices are gathered into one buffer and written together; a
  // slice as large as the buffer goes on its own.
  if (slices.size() == 1 && slices[0].data != nullptr) {
    return write_all(slices[0].data, slices[0].size, error);
  }
  constexpr std::size_t kGatherSize = std::size_t{64} << 10;
  const auto gathered = std::make_unique<std::uint8_t[]>(kGatherSize);
  std::size_t held = 0;
  const auto flush = [&] {
    const bool ok = held == 0 || write_all(gathered.get(), held, error);
    held = 0;
    return ok;
  };
  for (const ByteSlice& slice : slices) {
    std::size_t done = 0;
    while (done < slice.size) {
      if (slice.data != nullptr && held == 0 && slice.size - done >= kGatherSize) {
        if (!write_all(slice.data + done, slice.size - done, error)) return false;
        break;
      }
      const std::size_t n = std::min(slice.size - done, kGatherSize - held);
      if (slice.data != nullptr) {
        std::copy_n(slice.data + done, n, gathered.get() + held);
      } else {
        std::fill_n(gathered.get() + held, n, std::uint8_t{0});
      }
      held += n;
      done += n;
      if (held == kGatherSize && !flush()) return false;
    }
  }
  return flush();
}

bool NewFile::close(SystemError& error) {
  if (!is_open()) return true;
  if (CloseHandle(as_handle(std::exchange(handle_, kNoHandle))) != 0) return true;
  error = last_error();
  return false;
}

// --- File names -------------------------------------------------------------

NameForm name_form() { return NameForm::kWindowsText; }

namespace {

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

wchar_t ascii_upper(wchar_t c) {
  return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 0x20) : c;
}

}  // namespace

std::size_t name_hash(std::string_view name) {
  // Over UTF-16 units; ASCII alone, as most names are: only a to z have
  // another case.
  NameHash hash;
  if (is_ascii(name)) {
    for (const char c : name)
      hash.add(static_cast<std::size_t>(ascii_upper(static_cast<wchar_t>(c))));
    return hash.value();
  }
  // Upper-cased as the invariant locale does, which is the table
  // CompareStringOrdinal ignoring case uses.
  const std::wstring wide = wide_from_utf8(name);
  std::wstring upper(wide.size(), L'\0');
  const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(),
                              static_cast<int>(wide.size()), upper.data(),
                              static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (n > 0) upper.resize(static_cast<std::size_t>(n));
  for (const wchar_t c : n > 0 ? upper : wide) {
    hash.add(static_cast<std::size_t>(n > 0 ? c : ascii_upper(c)));
  }
  return hash.value();
}

int compare_names(std::string_view a, std::string_view b) {
  // Names that are ASCII alone, as most are, compare as NTFS upper-cases
  // them without a conversion: only a to z have another case there.
  if (is_ascii(a) && is_ascii(b)) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
      const wchar_t x = ascii_upper(static_cast<wchar_t>(a[i]));
      const wchar_t y = ascii_upper(static_cast<wchar_t>(b[i]));
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }
  const std::wstring wide_a = wide_from_utf8(a);
  const std::wstring wide_b = wide_from_utf8(b);
  const int order = CompareStringOrdinal(wide_a.c_str(), static_cast<int>(wide_a.size()),
                                         wide_b.c_str(), static_cast<int>(wide_b.size()), TRUE);
  return order == CSTR_EQUAL ? 0 : (order == CSTR_LESS_THAN ? -1 : 1);
}

// --- Console and text -------------------------------------------------------

bool append_code_page_932(std::string_view unit, std::string& utf8) {
  wchar_t out[2];
  const int n = MultiByteToWideChar(kShiftJisCodePage, MB_ERR_INVALID_CHARS, unit.data(),
                                    static_cast<int>(unit.size()), out, 2);
  if (n <= 0) return false;
  utf8 += utf8_from_wide(std::wstring_view(out, static_cast<std::size_t>(n)));
  return true;
}

bool is_terminal(std::FILE* stream) {
  const HANDLE handle = handle_of(stream);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// A console takes UTF-16 (write_text()), whatever its code page.
bool shows_text(std::FILE* stream) { return is_terminal(stream); }

bool write_text(std::FILE* stream, std::string_view utf8) {
  // A console takes UTF-16 and shows it whatever its code page. Bytes the
  // stream still buffers go first, so that lines keep their order.
  if (std::fflush(stream) != 0) return false;
  const std::wstring wide = wide_from_utf8(utf8);
  DWORD written = 0;
  return WriteConsoleW(handle_of(stream), wide.data(), static_cast<DWORD>(wide.size()), &written,
                       nullptr) != 0 &&
         written == wide.size();
}

bool write_standard_output(std::string_view bytes) {
  if (std::fflush(stdout) != 0) return false;
  const HANDLE out = handle_of(stdout);
  while (!bytes.empty()) {
    const DWORD ask = bytes.size() < kMaxTransfer ? static_cast<DWORD>(bytes.size()) : kMaxTransfer;
    DWORD written = 0;
    if (WriteFile(out, bytes.data(), ask, &written, nullptr) == 0 || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

bool locale_is_shift_jis() { return false; }

std::size_t printable_character_length(std::string_view text) {
  constexpr unsigned char kFirstPrintable = 0x20;
  constexpr unsigned char kDelete = 0x7F;
  if (text.empty()) return 0;
  const auto b = static_cast<unsigned char>(text[0]);
  return b >= kFirstPrintable && b < kDelete ? 1 : 0;
}

std::string shown_path(std::string_view path) {
  std::string shown(path);
  std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

void append_native_for_file(std::string_view text, std::string& out) {
  if (text.empty()) return;
  const std::wstring wide = wide_from_utf8(text);
  // No best fit: a character code page 932 lacks becomes `?`, never one
  // that merely looks like it.
  constexpr DWORD kFlags = WC_NO_BEST_FIT_CHARS;
  constexpr char kMissing[] = "?";
  const int wide_size = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(kShiftJisCodePage, kFlags, wide.data(), wide_size, nullptr,
                                       0, kMissing, nullptr);
  if (size <= 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(size));
  const int n = WideCharToMultiByte(kShiftJisCodePage, kFlags, wide.data(), wide_size, &out[at],
                                    size, kMissing, nullptr);
  out.resize(at + static_cast<std::size_t>(n > 0 ? n : 0));
}

namespace {

constexpr wchar_t kNoPauseVariable[] = L"TUNERIP_NO_PAUSE";

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// Keys that type nothing by themselves: Alt pressed for Alt+Tab, to look
// for the files in Explorer, must not close the window.
bool types_nothing(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

bool has_variable(const wchar_t* name) {
  // An empty value needs room for its terminator alone, so a set variable
  // never gives 0.
  return GetEnvironmentVariableW(name, nullptr, 0) != 0;
}

}  // namespace

bool owns_console_window() {
  if (has_variable(kNoPauseVariable)) return false;
  // Room for two: a console of its own lists this process alone, and any
  // other has at least its shell as well.
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return false;
  return is_console(GetStdHandle(STD_INPUT_HANDLE)) && is_console(GetStdHandle(STD_OUTPUT_HANDLE));
}

void wait_for_key() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  // Keys pressed while the run went on must not close the window before
  // its lines can be read.
  FlushConsoleInputBuffer(input);
  for (;;) {
    INPUT_RECORD event{};
    DWORD got = 0;
    if (ReadConsoleInputW(input, &event, 1, &got) == 0 || got == 0) return;
    if (event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown != 0 &&
        !types_nothing(event.Event.KeyEvent.wVirtualKeyCode))
      return;
  }
}

// The archive reader converts names through the system's code pages here.
Utf8Conversions::Utf8Conversions() = default;
Utf8Conversions::~Utf8Conversions() = default;

}  // namespace tunerip::platform
