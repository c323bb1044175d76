// Files of the operating system: read (the image), written (the output
// files) and named (paths, and the form names on a disk take there).
// posix.cpp and windows.cpp each implement it for one system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tunerip::platform {

// --- Reading files ----------------------------------------------------------

// Why a system call failed, as the system says it: errno on POSIX,
// GetLastError() on Windows. 0 is no failure.
struct SystemError {
  unsigned long code = 0;

  friend bool operator==(const SystemError&, const SystemError&) = default;
};

// What names one file whatever path leads to it: device and inode on POSIX,
// volume serial number and file ID on Windows. `known` is false where there
// is no such file (a pipe, bytes in memory).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool known = false;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file open for reading: one named by a path, or the process's standard
// input. A seekable file (a regular file, a disk) is read at positions of
// the caller's choosing; any other (a pipe, a FIFO, a terminal) only
// forward, each byte once. Closed when the object goes.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile(InputFile&& other) noexcept { take(other); }
  InputFile& operator=(InputFile&& other) noexcept {
    if (this != &other) {
      close();
      take(other);
    }
    return *this;
  }
  ~InputFile() { close(); }

  // Opens the file that the UTF-8 `path` names. Not open when it cannot be
  // opened or is a directory; `error` then says why (is_folder_error() for
  // a directory).
  static InputFile open(const char* path, SystemError& error);
  static InputFile open(const char* path) {
    SystemError ignored;
    return open(path, ignored);
  }
  // Standard input, read from where it stands; it stays open when the
  // object goes. Not open when there is none or it is a directory, as
  // open() says in `error`.
  static InputFile standard_input(SystemError& error);

  bool is_open() const { return handle_ != kNoHandle; }
  bool seekable() const { return seekable_; }
  FileIdentity identity() const;

  // Seekable files: reads up to `len` bytes from `position` on (counted from
  // where standard input stood when it was taken). Returns the count, fewer
  // than `len` only where the file ends; -1 when the read failed.
  int read_at(std::int64_t position, std::uint8_t* dest, int len) const;

  // Any file: reads the next bytes, at most `len`. Returns the count (which
  // may be fewer than `len` before the end), 0 at the end, -1 on failure.
  int read_forward(std::uint8_t* dest, int len);

  // Why the last read that returned -1 failed.
  SystemError read_error() const { return read_error_; }

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  void close();
  void take(InputFile& other) {
    handle_ = other.handle_;
    start_ = other.start_;
    seekable_ = other.seekable_;
    owned_ = other.owned_;
    read_error_ = other.read_error_;
    other.handle_ = kNoHandle;
  }

  std::intptr_t handle_ = kNoHandle;  // a descriptor, or a Windows HANDLE
  std::int64_t start_ = 0;
  bool seekable_ = false;
  bool owned_ = false;  // closed by close(); standard input is not
  mutable SystemError read_error_;
};

// The system's folder for temporary files, where ScratchFile makes its
// files: $TMPDIR, else /tmp; on Windows the folder GetTempPath names,
// without its closing separator (empty when it names none).
std::string scratch_folder();

// A file of the process's own for bytes that do not fit in memory, in the
// system's folder for temporary files (scratch_folder()). No other program can open it by a name:
// it is created without one where the system can, removed from its folder at once where not, and on
// Windows removed when it is closed. Its bytes go with the object, or with the process however that
// ends. Read and written at positions.
class ScratchFile {
 public:
  ScratchFile() = default;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ScratchFile(ScratchFile&& other) noexcept : handle_(other.handle_), error_(other.error_) {
    other.handle_ = kNoHandle;
  }
  ScratchFile& operator=(ScratchFile&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.handle_;
      error_ = other.error_;
      other.handle_ = kNoHandle;
    }
    return *this;
  }
  ~ScratchFile() { close(); }

  // A new empty file; not open when none can be made.
  static ScratchFile create();

  bool is_open() const { return handle_ != kNoHandle; }

  // Writes the `len` bytes at `data` from `position` on; false when not all
  // of them could be written. Bytes never written before the file's end
  // read as zeros.
  bool write_at(std::int64_t position, const std::uint8_t* data, int len);

  // As InputFile::read_at.
  int read_at(std::int64_t position, std::uint8_t* dest, int len) const;

  // Why the create, or the last write or read that failed, failed.
  SystemError error() const { return error_; }

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  void close();

  std::intptr_t handle_ = kNoHandle;  // a descriptor, or a Windows HANDLE
  mutable SystemError error_;
};

// --- Writing files ----------------------------------------------------------
//
// The system calls the tool's output policy (tool/output_file.h) is built
// on. Paths are UTF-8 on Windows and bytes on POSIX.

// The system's own text for `error`, as UTF-8: on Windows in English, or
// where the system has no English text in the user's language, then the
// system's, then any it has; "error N" only where it has none.
std::string error_text(SystemError error);

// Whether `error` says the name was taken already.
bool is_name_taken(SystemError error);

// Whether `error` is what InputFile::open() gives for a directory.
bool is_folder_error(SystemError error);

// Whether `error` says the system takes no file by the name or path it was
// given, whatever the folder holds: a name or path too long for it, or
// bytes it takes for no name (ENAMETOOLONG, EILSEQ on POSIX;
// ERROR_INVALID_NAME, ERROR_FILENAME_EXCED_RANGE on Windows).
bool is_name_refused(SystemError error);

// What a look at `path` (the system's own, which creates nothing) says of
// its name: an error of is_name_refused() where the system would refuse
// to create a file there by that name, else none.
SystemError name_error(const std::string& path);

// Where the last part of `path` (the file's own name) starts: after its
// last separator, `/` on POSIX, `/`, `\` or a drive's colon on Windows; 0
// when it has none.
std::size_t name_start(const std::string& path);

// `name` in `folder`; the name alone when `folder` is empty (the current
// folder).
std::string path_in_folder(const std::string& folder, const std::string& name);

// `path` (an empty one is the current folder) as a full path from the
// root, for a person to read: GetFullPathNameW on Windows, the current
// folder's path put before a relative path on POSIX. Links are not
// followed and nothing is checked to exist. `path` itself, or "." for an
// empty one, when the system cannot say.
std::string full_path(const std::string& path);

// The folder `path` names (an empty one is the current folder) as the
// system finds it from the root: a full path with no `.` or `..` parts and
// no repeated separators, in which each folder that exists is reached
// through no link (POSIX: realpath; Windows: the final path of the folder
// held open). The parts that do not exist yet are kept as given. On POSIX
// a link on the way is followed whether what it leads to exists or not:
// the folder a link to nothing names is the one it would lead to once made.
std::string resolved_folder(const std::string& path);

// Where the link `path` leads, whether anything is there or not: what it
// holds, as a path from the current folder (after the link's own folder
// where it is relative); empty where `path` is no link (on Windows, where
// the tool follows no link by hand, always).
std::string link_target(const std::string& path);

// The links a path is followed through before it counts as leading
// nowhere, as the system's own limit (Linux's MAXSYMLINKS).
inline constexpr int kMostLinks = 40;

// The identity of the file that `path` leads to, through any links; not
// known when it leads nowhere.
FileIdentity identity_of_name(const std::string& path);

// Whether `path` is a folder itself: not a link to one (POSIX), with the
// folder attribute (Windows).
bool is_folder(const std::string& path);

// A run of bytes a file is written from: `size` bytes at `data`, or as
// many zeros where `data` is null.
struct ByteSlice {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// A file made anew for writing, only where nothing had the name: not
// through a link, not over anything. Closed, without a look at the result,
// when the object goes; close() is where the result of the writes is known.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  NewFile(NewFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }
  NewFile& operator=(NewFile&& other) noexcept {
    if (this != &other) {
      SystemError ignored;
      static_cast<void>(close(ignored));
      handle_ = other.handle_;
      other.handle_ = kNoHandle;
    }
    return *this;
  }
  ~NewFile() {
    SystemError ignored;
    static_cast<void>(close(ignored));
  }

  bool is_open() const { return handle_ != kNoHandle; }

  // Writes all `size` bytes; false when not all of them could be.
  bool write_all(const std::uint8_t* data, std::size_t size, SystemError& error);
  // Writes the slices one after the other, as few calls as the system
  // takes them in (POSIX: writev, at most IOV_MAX slices a call); false
  // when not all of them could be written.
  bool write_slices(std::span<const ByteSlice> slices, SystemError& error);

  // Closes the file, if open: false when the system reports that the
  // bytes written did not all arrive (NFS and quotas tell it here).
  bool close(SystemError& error);

 private:
  friend class Folder;
  static constexpr std::intptr_t kNoHandle = -1;

  std::intptr_t handle_ = kNoHandle;  // a descriptor, or a Windows HANDLE
};

// Whether `error`, from Folder::open() or Folder::make(), says that the
// path leads to something other than a folder: a file, a link to nothing.
bool is_not_a_folder(SystemError error);

// An output folder held open, so that every file made, replaced, removed
// or looked at in it is named from the folder itself, not from the path
// that led to it: once it is open, no change to that path (a folder on the
// way moved, or replaced by a link) can send a file anywhere else. The
// path may lead there through links; what they lead to when it is opened
// is the folder. On POSIX a directory descriptor, and the *at calls: the
// path is walked one part at a time, each folder opened (and made) from
// the one above it, as archivers do, so that a path longer than the system
// takes whole (PATH_MAX) is a folder as long as each of its parts is a
// name; on Windows a handle that shares no delete, so that the folder cannot be
// moved or renamed while it is held, and files named by the full path
// under it. Closed when the object goes. Names given to the members are
// names in the folder, without separators.
class Folder {
 public:
  Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  Folder(Folder&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = kNoHandle;
  }
  Folder& operator=(Folder&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.handle_;
      path_ = std::move(other.path_);
      other.handle_ = kNoHandle;
    }
    return *this;
  }
  ~Folder() { close(); }

  // Opens the folder `path` leads to; the current folder for an empty one.
  // Not open when that fails: `error` says why, is_not_a_folder() when
  // something else has the name.
  static Folder open(const std::string& path, SystemError& error);

  // As open(), once `path` and every missing folder above it are made
  // (with the permissions an ordinary mkdir gives). `made` gets each folder
  // made, as a path, outermost first, also when the open then fails: each
  // is `path` up to the end of one of its parts, and
  // remove_empty_folders() takes them away again.
  static Folder make(const std::string& path, std::vector<std::string>& made, SystemError& error);

  // What a dry run, which makes nothing, can know of make(): as open()
  // where the folder is there; where it is not, not open, and `error` says
  // what make() would meet, found without making anything: something that
  // is no folder on the way (is_not_a_folder() where it has the folder's
  // own name), or a part longer than the folder it would be made in takes
  // (is_name_refused()); none where make() would make it.
  static Folder find(const std::string& path, SystemError& error);

  bool is_open() const { return handle_ != kNoHandle; }
  // The path it was opened by: "" for the current folder; on Windows the
  // full path the system read the one given as, through which the files in
  // it are named.
  const std::string& path() const { return path_; }
  // `name` as a path through the folder's own path.
  std::string path_of(const std::string& name) const { return path_in_folder(path_, name); }
  FileIdentity identity() const;

  // Creates `name` in this folder, with the permissions an ordinary create
  // gives, only where nothing has the name. Not open when that fails;
  // `error` says why (is_name_taken() where something has the name).
  NewFile create(const std::string& name, SystemError& error) const;
  // Moves the file `from` over `to`, both in this folder, whatever `to` is;
  // a read-only file in the way on Windows too, as on POSIX. False, with
  // both as they were, when the move fails.
  bool replace(const std::string& from, const std::string& to, SystemError& error) const;
  // Removes the file `name` in this folder; false when it cannot.
  bool remove(const std::string& name) const;
  // As is_folder(), for `name` in this folder.
  bool is_folder(const std::string& name) const;
  // As name_error(), for `name` in this folder: what a create of it here
  // would be refused as a name.
  SystemError name_error(const std::string& name) const;
  // As identity_of_name(), for `name` in this folder.
  FileIdentity identity_of(const std::string& name) const;
  // As open(), for the folder `name` in this folder: found from this one
  // whatever becomes of its path. Its path() is path_of(name).
  Folder open_folder(const std::string& name, SystemError& error) const;
  // As open_folder(), once the folder `name` is made here unless something
  // has the name; `made` tells whether it was made.
  Folder make_folder(const std::string& name, bool& made, SystemError& error) const;
  // Removes the folder `name` in this folder if it is empty; false when it
  // cannot. A Folder held open on it is to be closed first.
  bool remove_folder(const std::string& name) const;

 private:
  friend class InterruptGuard;  // names the file an interrupt removes from the folder
  static constexpr std::intptr_t kNoHandle = -1;
  Folder(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  void close();

  std::intptr_t handle_ = kNoHandle;  // a descriptor, or a Windows HANDLE
  std::string path_;
};

// Removes each folder of `made` (as Folder::make() gave them) that is
// empty, deepest first, however long its path; one that holds anything
// stays, and so do the folders above it. A Folder held open on one of them is closed first.
void remove_empty_folders(const std::vector<std::string>& made);

// --- Folders a person drops --------------------------------------------------

// The names of the files directly in the folder `path` (no folder among
// them), in the order the system's file manager lists them: Explorer's on
// Windows (StrCmpLogicalW: case ignored, runs of digits by their value),
// byte order on POSIX. Empty when the folder cannot be read: `error` then
// says why.
std::vector<std::string> files_in_folder(const std::string& path, SystemError& error);

// Whether the file `path` lies under the user's folder for temporary files
// (GetTempPathW), which Windows's clean-ups empty: where Explorer puts an
// image dragged out of a ZIP it shows. Never on POSIX, where nothing
// empties a user's folder behind them.
bool is_in_temporary_folder(const std::string& path);

// --- File names -------------------------------------------------------------

// The form the system takes a name found on a disk in.
enum class NameForm {
  kStoredBytes,  // the name's bytes as stored (POSIX)
  kWindowsText,  // its code page 932 text, as UTF-8, under Windows's rules
                 // (Windows, and the browser build)
  kUtf8Text,     // its code page 932 text, as UTF-8 (POSIX with --names=utf-8;
                 // macOS)
};

// This system's form, where no option chooses another: the stored bytes
// on POSIX, but UTF-8 text on macOS, whose file systems take only names
// that are UTF-8 (known when the tool is built for it); the Windows text
// on Windows and in the browser build, which write no other.
NameForm name_form();

// How the folders of this system order two names of files in them
// (`a` and `b` as path_in_folder() takes names): 0 when they name one
// file, else below or above 0, as a total order. Byte by byte on POSIX;
// in the Windows form without regard to case, as NTFS does: on Windows
// CompareStringOrdinal ignoring case, in the browser build the same rule
// for the characters code page 932 has.
int compare_names(std::string_view a, std::string_view b);

// A hash of `name` that any two names compare_names() takes for one share.
std::size_t name_hash(std::string_view name);

}  // namespace tunerip::platform
