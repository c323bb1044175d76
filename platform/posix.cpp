// The platform layer on POSIX systems (Linux, macOS, the BSDs).
//
// Positions are 64-bit on 32-bit systems too.
#define _FILE_OFFSET_BITS 64  // NOLINT(bugprone-reserved-identifier)

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform.h"

namespace tunerip::platform {

// --- Process ----------------------------------------------------------------

// --- Reading files ----------------------------------------------------------

namespace {

FileIdentity identity_of_descriptor(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return {};
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      true};
}

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

// What can be read of an open descriptor: not a directory, whose reads
// fail; seekable when it is a regular file or a disk.
struct Kind {
  bool readable = false;
  bool seekable = false;
};

Kind kind_of(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return {};
  return {true, S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)};
}

}  // namespace

InputFile InputFile::open(const char* path) {
  InputFile file;
  int fd = -1;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return file;
  const Kind kind = kind_of(fd);
  if (!kind.readable) {
    ::close(fd);
    return file;
  }
  file.handle_ = fd;
  file.seekable_ = kind.seekable;
  file.owned_ = true;
  return file;
}

InputFile InputFile::standard_input() {
  InputFile file;
  const Kind kind = kind_of(STDIN_FILENO);
  if (!kind.readable) return file;
  file.handle_ = STDIN_FILENO;
  if (kind.seekable) {
    // Read from where the stream stands, as a program reading it forward
    // would.
    const off_t here = lseek(STDIN_FILENO, 0, SEEK_CUR);
    file.seekable_ = here >= 0;
    file.start_ = here >= 0 ? here : 0;
  }
  return file;
}

void InputFile::close() {
  if (owned_ && handle_ != kNoHandle) ::close(descriptor(handle_));
  handle_ = kNoHandle;
  owned_ = false;
}

FileIdentity identity_of(std::FILE* file) {
  return file != nullptr ? identity_of_descriptor(fileno(file)) : FileIdentity{};
}

FileIdentity InputFile::identity() const {
  return is_open() ? identity_of_descriptor(descriptor(handle_)) : FileIdentity{};
}

int InputFile::read_at(std::int64_t position, std::uint8_t* dest, int len) const {
  if (!is_open() || position < 0 || len < 0 ||
      position > std::numeric_limits<off_t>::max() - start_ - len)
    return -1;
  int done = 0;
  while (done < len) {
    const ssize_t n = pread(descriptor(handle_), dest + done, static_cast<std::size_t>(len - done),
                            static_cast<off_t>(start_ + position + done));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<int>(n);
  }
  return done;
}

// Not const: each read moves the file on.
// NOLINTNEXTLINE(readability-make-member-function-const)
int InputFile::read_forward(std::uint8_t* dest, int len) {
  if (!is_open() || len < 0) return -1;
  for (;;) {
    const ssize_t n = read(descriptor(handle_), dest, static_cast<std::size_t>(len));
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return -1;
  }
}

// --- Writing files ----------------------------------------------------------

// --- Console ----------------------------------------------------------------

}  // namespace tunerip::platform
