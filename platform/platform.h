// The operating system's interfaces that the reader and the tool use: the
// process's start, files read and written, the standard streams and the
// console. This header is the same everywhere; posix.cpp and windows.cpp
// each implement it for one system, so that nothing outside this folder
// needs to know which system it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tunerip::platform {

// --- Process ----------------------------------------------------------------

// The tool's main routine (tool/main.cpp). The platform's entry point
// (posix_main.cpp, windows_main.cpp) calls start_process() and then this,
// with the arguments as UTF-8 on Windows and as the bytes given on POSIX:
// every path the tool hands to this layer is in that form.
int tool_main(int argc, char* argv[]);

// The first thing the program does. Standard input, output and error that
// were closed when the process started are opened on the null device, so
// that neither the image nor an output file can take their places and
// receive console text. A reader of standard output that has gone, and a
// file-size limit, become failed writes that the tool reports rather than
// signals that end it. An interrupt (Ctrl-C, a termination request, a
// closed terminal) while an output file is being written removes that
// file's incomplete bytes (see OutputFile) before it ends the process the
// way the interrupt would have.
// On Windows the standard streams go to binary mode, so that no CR is ever
// added or dropped, and closing the console counts as an interrupt.
void start_process();

// --- Reading files ----------------------------------------------------------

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
  // opened or is a directory.
  static InputFile open(const char* path);
  // Standard input, read from where it stands; it stays open when the
  // object goes. Not open when there is none or it is a directory.
  static InputFile standard_input();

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

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  void close();
  void take(InputFile& other) {
    handle_ = other.handle_;
    start_ = other.start_;
    seekable_ = other.seekable_;
    owned_ = other.owned_;
    other.handle_ = kNoHandle;
  }

  std::intptr_t handle_ = kNoHandle;  // a descriptor, or a Windows HANDLE
  std::int64_t start_ = 0;
  bool seekable_ = false;
  bool owned_ = false;  // closed by close(); standard input is not
};

// A file of the process's own for bytes that do not fit in memory, in the
// system's folder for temporary files ($TMPDIR, else /tmp; on Windows the
// folder GetTempPath names). No other program can open it by a name: it is
// created without one where the system can, removed from its folder at
// once where not, and on Windows removed when it is closed. Its bytes go
// with the object, or with the process however that ends. Read and written
// at positions.
class ScratchFile {
 public:
  ScratchFile() = default;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ScratchFile(ScratchFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }
  ScratchFile& operator=(ScratchFile&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.handle_;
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

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  void close();

  std::intptr_t handle_ = kNoHandle;  // a descriptor, or a Windows HANDLE
};

// --- Writing files ----------------------------------------------------------

// The identity of the file that `name` leads to, through any links; not
// known when it leads nowhere.
FileIdentity identity_of_name(const std::string& name);

// One output file in the current folder, left under its name only when it
// is whole: a file of that name from before is lost only to a complete new
// one, and after any failure neither a partial nor a temporary file stays.
//
// A name that nothing has yet is created anew, exclusively, and removed
// again if the file cannot be finished: the cheap path, one create, the
// writes and one close. A name that exists gets a temporary file beside it,
// which commit() moves over the name; whatever the name was (a file, a
// link, a pipe, a device) is replaced, never written through. New files
// get the permissions an ordinary create gives.
//
// One file at a time: the process's interrupt handling knows the file
// being written (start_process()).
class OutputFile {
 public:
  OutputFile() = default;
  // Removes the file unless commit() succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens `name` for writing. False when nothing can be created there, when
  // the name is a folder, and when it is `keep` by any path or link: the
  // image being read is never replaced.
  bool create(const std::string& name, const FileIdentity& keep);

  // Appends `size` bytes; false when not all of them could be written.
  bool write(const std::uint8_t* data, std::size_t size);

  // Closes the file and puts it under its name; false, with nothing left
  // behind, when that fails.
  bool commit();

 private:
  void discard();

  // A descriptor on POSIX, a HANDLE on Windows; kNoHandle when closed.
  static constexpr std::intptr_t kNoHandle = -1;
  std::intptr_t handle_ = kNoHandle;
  std::string name_;
  std::string temporary_;  // empty when the file was created under its name
  bool failed_ = false;
};

// --- File names -------------------------------------------------------------
//
// Names on the disks are Shift_JIS: a lead byte (0x81-0x9F, 0xE0-0xFC)
// followed by a trail byte (0x40-0x7E, 0x80-0xFC) is one two-byte unit;
// every other byte is a unit of its own.

// The length (1 or 2) of the unit that starts at `pos` of `bytes`.
std::size_t shift_jis_unit_length(std::string_view bytes, std::size_t pos);

// Whether the unit is a slash, a backslash or a colon: a name holding one
// would name a file elsewhere. A 0x5C that is the second byte of a
// two-byte unit is none ("ソ" is 83 5C).
bool is_separator_unit(std::string_view unit);

// `disk_name` with each separator unit replaced by `_`: the name the tool
// shows, and on POSIX the name of the file.
std::string with_separators_replaced(std::string_view disk_name);

// The name a file called `disk_name` on a disk (its Shift_JIS bytes as
// stored) is created under in the current directory, in the form this
// layer takes paths in. On POSIX with_separators_replaced(). On Windows
// each unit as its code page 932 character (a separator as `_`, a unit
// with no character as one `_` per byte), with windows_name_rules()
// applied, as UTF-8.
std::string file_name_for(std::string_view disk_name);

// What Windows cannot create under the name it is given, replaced: each of
// < > : " / \ | ? * and each control character becomes `_`; then a last
// character that is a dot or a space; then a name whose part before its
// first dot is a device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9,
// CONIN$, CONOUT$, in any case) gets a `_` in front. Used by
// file_name_for() on Windows; here for every system so that it is tested
// everywhere.
std::u16string windows_name_rules(std::u16string name);

// --- Console ----------------------------------------------------------------

// Writes `text`, Shift_JIS bytes, to `stream` (stdout or stderr): decoded
// and written with WriteConsoleW where the stream is a Windows console; as
// UTF-8 where it is a POSIX terminal whose locale's character set is UTF-8
// (a byte with no character shows as `?`); anywhere else as the bytes
// themselves. Every message of the tool goes out through here. False when
// the stream reports a failure.
bool write_console(std::FILE* stream, std::string_view text);

// Shift_JIS `text` as UTF-8, as code page 932 reads it; a unit with no
// character there becomes `?`. What write_console() sends a UTF-8
// terminal; for every system so that it is tested everywhere.
std::string utf8_from_shift_jis(std::string_view text);

}  // namespace tunerip::platform
