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

namespace tunerip::platform {

// --- Process ----------------------------------------------------------------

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

// The identity of an open stdio stream's file.
FileIdentity identity_of(std::FILE* file);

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

// --- Writing files ----------------------------------------------------------

// --- Console ----------------------------------------------------------------

}  // namespace tunerip::platform
