// Loaded into the tool with LD_PRELOAD by the end-to-end tests, as a
// damaged disk: every positioned read that covers byte
// TUNERIP_READ_FAULT_AT of a file fails with EIO. Each failure it injects
// adds a byte to the file TUNERIP_READ_FAULT_LOG, so that a test can tell
// when the tool's reads could not be reached (a sanitizer build brings its
// own pread, which a preloaded one cannot replace).
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool covers_fault(long long offset, std::size_t count) {
  const char* at = std::getenv("TUNERIP_READ_FAULT_AT");
  if (at == nullptr) return false;
  const long long fault = std::atoll(at);
  return offset <= fault && fault - offset < static_cast<long long>(count);
}

void note_fault() {
  const char* log = std::getenv("TUNERIP_READ_FAULT_LOG");
  if (log == nullptr) return;
  const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const ssize_t ignored = write(fd, "!", 1);
  static_cast<void>(ignored);
  close(fd);
}

template <typename Offset>
using Pread = ssize_t (*)(int, void*, std::size_t, Offset);

template <typename Offset>
ssize_t fault_or_read(const char* name, int fd, void* buf, std::size_t count, Offset offset) {
  if (covers_fault(offset, count)) {
    note_fault();
    errno = EIO;
    return -1;
  }
  const auto real = reinterpret_cast<Pread<Offset>>(dlsym(RTLD_NEXT, name));
  return real(fd, buf, count, offset);
}

}  // namespace

// The parameters are named as here, not as the C library's reserved names.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t pread(int fd, void* buf, std::size_t count, off_t offset) {
  return fault_or_read("pread", fd, buf, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buf, std::size_t count, off64_t offset) {
  return fault_or_read("pread64", fd, buf, count, offset);
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
