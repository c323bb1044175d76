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

// --- Writing files ----------------------------------------------------------

// --- Console ----------------------------------------------------------------

}  // namespace tunerip::platform
