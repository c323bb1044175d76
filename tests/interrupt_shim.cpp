// Loaded into the tool with LD_PRELOAD by the interrupt tests: sends the
// tool a SIGTERM of its own right after the first system call of one kind
// that TUNERIP_INTERRUPT_AFTER names returns:
//   create  an exclusive create (O_CREAT | O_EXCL), the first output file's
//   close   the close of that file
//   rename  a move over an existing name
// The calls by path and the ones relative to a folder (openat, renameat)
// alike.
// A signal the tool does not hold off is handled before kill() returns,
// so the tool is interrupted at exactly that point. Each signal it sends
// adds a byte to the file TUNERIP_INTERRUPT_LOG, so that a test can tell
// when the tool's calls could not be reached.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

int created_fd = -1;
bool sent = false;

bool wants(const char* kind) {
  const char* after = std::getenv("TUNERIP_INTERRUPT_AFTER");
  return !sent && after != nullptr && std::strcmp(after, kind) == 0;
}

void interrupt() {
  sent = true;
  const int saved = errno;
  if (const char* log = std::getenv("TUNERIP_INTERRUPT_LOG"); log != nullptr) {
    using Open = int (*)(const char*, int, ...);
    const auto real_open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    const int fd = real_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const ssize_t ignored = write(fd, "!", 1);
      static_cast<void>(ignored);
      using Close = int (*)(int);
      reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"))(fd);
    }
  }
  kill(getpid(), SIGTERM);
  errno = saved;
}

template <typename Real, typename... Args>
int opened(const char* name, int flags, Args... args) {
  const int fd = reinterpret_cast<Real>(dlsym(RTLD_NEXT, name))(args...);
  const bool exclusive = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
  if (fd >= 0 && exclusive && created_fd == -1) {
    created_fd = fd;
    if (wants("create")) interrupt();
  }
  return fd;
}

mode_t mode_of(int flags, va_list args) {
  return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

// The parameters are named as here, not as the C library's reserved names.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name,cppcoreguidelines-pro-type-vararg)
extern "C" int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened<int (*)(const char*, int, mode_t)>("open", flags, path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened<int (*)(const char*, int, mode_t)>("open64", flags, path, flags, mode);
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened<int (*)(int, const char*, int, mode_t)>("openat", flags, folder, path, flags, mode);
}

extern "C" int openat64(int folder, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened<int (*)(int, const char*, int, mode_t)>("openat64", flags, folder, path, flags,
                                                        mode);
}

extern "C" int close(int fd) {
  const int closed = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"))(fd);
  if (fd == created_fd) {
    created_fd = -2;  // no later file counts
    if (wants("close")) interrupt();
  }
  return closed;
}

extern "C" int rename(const char* from, const char* to) {
  const int moved =
      reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"))(from, to);
  if (moved == 0 && wants("rename")) interrupt();
  return moved;
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  const int moved = reinterpret_cast<int (*)(int, const char*, int, const char*)>(
      dlsym(RTLD_NEXT, "renameat"))(from_folder, from, to_folder, to);
  if (moved == 0 && wants("rename")) interrupt();
  return moved;
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name,cppcoreguidelines-pro-type-vararg)
