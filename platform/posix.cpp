// The platform layer on POSIX systems (Linux, macOS, the BSDs).
//
// Positions are 64-bit on 32-bit systems too.
#define _FILE_OFFSET_BITS 64  // NOLINT(bugprone-reserved-identifier)

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform_console.h"
#include "platform_files.h"
#include "platform_process.h"
#include "platform_text.h"

namespace tunerip::platform {

// --- Process ----------------------------------------------------------------

namespace {

// A folder is opened only to name files from: no read of its entries is
// asked, so a folder that may be searched and written but not listed opens
// too, where the system has a flag for that.
#if defined(O_PATH)
constexpr int kFolderAccess = O_PATH;
#elif defined(O_SEARCH)
constexpr int kFolderAccess = O_SEARCH;
#else
constexpr int kFolderAccess = O_RDONLY;
#endif

// The longest part of a path a folder is walked by (remove_folder_by_parts()).
constexpr std::size_t kPartCapacity = 4096;

// Removes the empty folder at the `size` bytes of `path`, reached one part
// at a time, each folder opened from the one above it: for a path longer
// than the system takes whole (PATH_MAX). Only calls that are safe in a
// signal handler, and no memory but the stack.
bool remove_folder_by_parts(const char* path, std::size_t size) {
  int at = AT_FDCWD;
  std::size_t start = 0;
  if (size > 0 && path[0] == '/') {
    at = openat(AT_FDCWD, "/", kFolderAccess | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return false;
  }
  char part[kPartCapacity];
  bool removed = false;
  for (;;) {
    while (start < size && path[start] == '/') ++start;
    std::size_t end = start;
    while (end < size && path[end] != '/') ++end;
    std::size_t next = end;
    while (next < size && path[next] == '/') ++next;
    if (end == start || end - start >= kPartCapacity) break;
    std::memcpy(part, path + start, end - start);
    part[end - start] = '\0';
    if (next == size) {
      removed = unlinkat(at, part, AT_REMOVEDIR) == 0;
      break;
    }
    const int fd = openat(at, part, kFolderAccess | O_DIRECTORY | O_CLOEXEC);
    if (at != AT_FDCWD) close(at);
    at = fd;
    if (at < 0) return false;
    start = next;
  }
  if (at != AT_FDCWD) close(at);
  return removed;
}

// The file an interrupt must remove: the output being written, under its
// temporary name or under its own name while it is new and incomplete. A
// fixed buffer, since the handler may not allocate. Only changed while an
// InterruptGuard is held, and the handler reads it only when none is, so it
// never sees it half written.
constexpr std::size_t kPathCapacity = 4096;
char interrupt_path[kPathCapacity];  // a name in the folder interrupt_folder
int interrupt_folder = -1;           // a descriptor of a folder held open
volatile std::sig_atomic_t interrupt_removes = 0;

// The folders an interrupt must remove when they are empty: the ones the
// run made for the folder being written into, while no file of it is
// complete. Each is the deepest one's path up to the end of one of its
// parts (Folder::make()): that path once, ended by a NUL, and where each
// folder's path ends in it, outermost first; removed deepest first.
constexpr std::size_t kFoldersCapacity = 4 * kPathCapacity;
constexpr std::size_t kMostFolders = kFoldersCapacity / 2;  // a byte and a slash each
char interrupt_folders[kFoldersCapacity];
std::size_t interrupt_folder_ends[kMostFolders];
std::size_t interrupt_folder_count = 0;
volatile std::sig_atomic_t interrupt_removes_folders = 0;

// Removes the noted folders that are empty, deepest first, as
// remove_empty_folders() does; only calls that are safe in a handler.
void remove_noted_folders() {
  for (std::size_t i = interrupt_folder_count; i > 0; --i) {
    const std::size_t end = interrupt_folder_ends[i - 1];
    interrupt_folders[end] = '\0';
    if (rmdir(interrupt_folders) != 0 &&
        (errno != ENAMETOOLONG || !remove_folder_by_parts(interrupt_folders, end)))
      return;
  }
}

// The guard costs no system call: while it is held the handler only notes
// the signal and returns, and the guard's end acts on the note.
//
// - The process has one thread, so the handler runs on it, between two of
//   its instructions; a signal fence keeps the compiler from moving the
//   guarded work (the calls and the changes to the note) past the flag on
//   either side.
// - A signal before the flag is set, or after it is cleared, is handled at
//   once, with the note as it was before the guard or as the guard left
//   it. The guard's end clears the flag before it looks for a deferred
//   signal: one that comes between the two is handled at once, one that
//   came before is found.
// - The handler blocks every interrupt while it runs (sa_mask), so it
//   never interrupts itself; a second signal while one is deferred only
//   finds the first noted, and the first ends the process.
// - SA_RESTART: the handler returns only while a guard is held, so only the
//   guarded calls can be interrupted, and the system restarts them, as if
//   the signal had waited. A call the system does not restart (a close, a
//   network file system giving up) fails as any failed call does: nothing
//   created and nothing noted, or a file whose close failed removed, and the
//   interrupt comes at the guard's end.
// - One guard at a time: the guard's end clears the flag, not a count.
volatile std::sig_atomic_t guard_held = 0;
volatile std::sig_atomic_t deferred_signal = 0;

// The interrupts: every signal that ends a process by default, that a
// program may catch and that comes from outside it (a key, kill, a timer
// or limit set by another), and the real-time signals (for_each_interrupt).
// Not SIGPIPE and SIGXFSZ, which start_process() ignores so that the write
// fails with its error, nor the signals of a fault of the program's own
// (SIGSEGV, SIGBUS, ...), whose state a handler could not trust.
constexpr int kInterrupts[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The interrupts as a set: filled once, by start_process(), before any
// handler is set.
sigset_t interrupt_signals;

template <typename Act>
void for_each_interrupt(Act act) {
  for (const int sig : kInterrupts) act(sig);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  // The range the C library leaves to programs: the real-time signals it
  // takes for its own threads lie below SIGRTMIN.
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) act(sig);
#endif
}

// Removes the noted file and ends the process the way the signal would
// have, so that the shell sees it: the default action, raised again once
// the signal is let in. Called with the interrupts blocked.
//
// A signal whose default action also dumps core (SIGQUIT, SIGXCPU) would
// leave a core file of an interrupt that is no fault: the core size limit
// goes to 0 first. setrlimit() is not on POSIX's list of async-signal-safe
// functions, but it is one system call that takes no lock and touches no
// memory of the process on every system the tool is built for.
void end_by(int sig) {
  if (interrupt_removes != 0) unlinkat(interrupt_folder, interrupt_path, 0);
  if (interrupt_removes_folders != 0) remove_noted_folders();
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  signal(sig, SIG_DFL);
  raise(sig);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void on_interrupt(int sig) {
  if (guard_held != 0) {
    if (deferred_signal == 0) deferred_signal = sig;
    return;
  }
  end_by(sig);
}

}  // namespace

InterruptGuard::InterruptGuard() {
  guard_held = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

InterruptGuard::~InterruptGuard() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  guard_held = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const int sig = deferred_signal;
  if (sig == 0) return;
  // As the handler would have run: with the interrupts blocked, so that no
  // other one comes between the removal and the end.
  sigprocmask(SIG_BLOCK, &interrupt_signals, nullptr);
  end_by(sig);
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
bool InterruptGuard::remove_on_interrupt(const Folder& folder, const std::string& name) {
  if (name.size() >= kPathCapacity) return false;
  std::memcpy(interrupt_path, name.c_str(), name.size() + 1);
  interrupt_folder = static_cast<int>(folder.handle_);
  interrupt_removes = 1;
  return true;
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
void InterruptGuard::keep_on_interrupt() { interrupt_removes = 0; }

// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
bool InterruptGuard::remove_folders_on_interrupt(const std::vector<std::string>& made) {
  if (made.empty()) return true;
  const std::string& deepest = made.back();
  if (deepest.size() >= kFoldersCapacity || made.size() > kMostFolders) return false;
  if (std::any_of(made.begin(), made.end(),
                  [&](const std::string& path) { return !deepest.starts_with(path); }))
    return false;
  std::memcpy(interrupt_folders, deepest.c_str(), deepest.size() + 1);
  for (std::size_t i = 0; i < made.size(); ++i) interrupt_folder_ends[i] = made[i].size();
  interrupt_folder_count = made.size();
  interrupt_removes_folders = 1;
  return true;
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
void InterruptGuard::keep_folders_on_interrupt() { interrupt_removes_folders = 0; }

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

Documentation documentation() { return Documentation::kManPage; }

void start_process() {
  // Descriptors are handed out lowest first: each closed one of 0, 1 and 2
  // is the one the null device gets, in turn.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }

  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);

  // Standard output goes out line by line wherever its bytes are kept or
  // read (a file, a pipe, a socket), as on a terminal. An interrupt ends
  // the process where it stands, in its handler, which may not flush a
  // stream; what is then left there is whole lines, the progress line of
  // every file completed and at most that of the file being written, never
  // a block cut where a buffer filled, nor lines lost in the buffer. On
  // the null device and other devices it stays as the C library sets it.
  // The buffer is given, not left to the C library, which would size it
  // by the file's block. The lines of --json go past the stream
  // (write_standard_output()).
  struct stat out {};
  if (fstat(STDOUT_FILENO, &out) == 0 &&
      (S_ISREG(out.st_mode) || S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode))) {
    static char buffer[BUFSIZ];
    std::setvbuf(stdout, buffer, _IOLBF, sizeof buffer);
  }

  sigemptyset(&interrupt_signals);
  for_each_interrupt([](int sig) { sigaddset(&interrupt_signals, sig); });
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  action.sa_mask = interrupt_signals;
  action.sa_flags = SA_RESTART;
  for_each_interrupt([&action](int sig) {
    // A signal the process was started to ignore (nohup, a background job)
    // stays ignored, and one the runtime took before main (a profiler's
    // SIGPROF) stays its.
    struct sigaction before {};
    sigaction(sig, &action, &before);
    if ((before.sa_flags & SA_SIGINFO) != 0 || before.sa_handler != SIG_DFL)
      sigaction(sig, &before, nullptr);
  });
}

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

// Whether `len` bytes from byte `start + position` on are a range of an
// open descriptor's file that a position can name.
bool is_range(int fd, std::int64_t start, std::int64_t position, int len) {
  return fd >= 0 && position >= 0 && len >= 0 &&
         position <= std::numeric_limits<off_t>::max() - start - len;
}

// Reads `len` bytes from byte `start + position` of the file on, or fewer
// where the file ends first. -1 where the range is not one (EINVAL) or a
// read fails, with the reason in `error`.
int read_all_at(int fd, std::int64_t start, std::int64_t position, std::uint8_t* dest, int len,
                SystemError& error) {
  if (!is_range(fd, start, position, len)) {
    error = SystemError{static_cast<unsigned long>(EINVAL)};
    return -1;
  }
  int done = 0;
  while (done < len) {
    const ssize_t n = pread(fd, dest + done, static_cast<std::size_t>(len - done),
                            static_cast<off_t>(start + position + done));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = SystemError{static_cast<unsigned long>(errno)};
      return -1;
    }
    done += static_cast<int>(n);
  }
  return done;
}

// Writes the `len` bytes at `data` from byte `position` of the file on;
// false where the range is not one (EINVAL) or not all could be written,
// with the reason in `error`.
bool write_all_at(int fd, std::int64_t position, const std::uint8_t* data, int len,
                  SystemError& error) {
  if (!is_range(fd, 0, position, len)) {
    error = SystemError{static_cast<unsigned long>(EINVAL)};
    return false;
  }
  int done = 0;
  while (done < len) {
    const ssize_t n = pwrite(fd, data + done, static_cast<std::size_t>(len - done),
                             static_cast<off_t>(position + done));
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      error = SystemError{static_cast<unsigned long>(n < 0 ? errno : EIO)};
      return false;
    }
    done += static_cast<int>(n);
  }
  return true;
}

}  // namespace

InputFile InputFile::open(const char* path, SystemError& error) {
  InputFile file;
  int fd = -1;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = SystemError{static_cast<unsigned long>(errno)};
    return file;
  }
  const Kind kind = kind_of(fd);
  if (!kind.readable) {
    error = SystemError{static_cast<unsigned long>(EISDIR)};
    ::close(fd);
    return file;
  }
  file.handle_ = fd;
  file.seekable_ = kind.seekable;
  file.owned_ = true;
  return file;
}

InputFile InputFile::standard_input(SystemError& error) {
  InputFile file;
  const Kind kind = kind_of(STDIN_FILENO);
  if (!kind.readable) {
    error = SystemError{static_cast<unsigned long>(EISDIR)};
    return file;
  }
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

FileIdentity InputFile::identity() const {
  return is_open() ? identity_of_descriptor(descriptor(handle_)) : FileIdentity{};
}

int InputFile::read_at(std::int64_t position, std::uint8_t* dest, int len) const {
  return read_all_at(descriptor(handle_), start_, position, dest, len, read_error_);
}

// Not const: each read moves the file on.
// NOLINTNEXTLINE(readability-make-member-function-const)
int InputFile::read_forward(std::uint8_t* dest, int len) {
  if (!is_open() || len < 0) {
    read_error_ = SystemError{static_cast<unsigned long>(EINVAL)};
    return -1;
  }
  for (;;) {
    const ssize_t n = read(descriptor(handle_), dest, static_cast<std::size_t>(len));
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) {
      read_error_ = SystemError{static_cast<unsigned long>(errno)};
      return -1;
    }
  }
}

std::string scratch_folder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

ScratchFile ScratchFile::create() {
  ScratchFile file;
  const std::string where = scratch_folder();
  const char* folder = where.c_str();
  int fd = -1;
#ifdef O_TMPFILE
  // A file with no name at all, where the system and the file system have
  // them (Linux 3.11 on).
  do {
    fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  } while (fd < 0 && errno == EINTR);
#endif
  if (fd < 0) {
    // A new file of a name no other has, removed from the folder at once.
    std::string path = std::string(folder) + "/tunerip-XXXXXX";
    fd = mkstemp(path.data());
    if (fd < 0) {
      file.error_ = SystemError{static_cast<unsigned long>(errno)};
      return file;
    }
    unlink(path.c_str());
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  file.handle_ = fd;
  return file;
}

void ScratchFile::close() {
  if (handle_ != kNoHandle) ::close(descriptor(handle_));
  handle_ = kNoHandle;
}

// Not const: it changes the file.
// NOLINTNEXTLINE(readability-make-member-function-const)
bool ScratchFile::write_at(std::int64_t position, const std::uint8_t* data, int len) {
  return write_all_at(descriptor(handle_), position, data, len, error_);
}

int ScratchFile::read_at(std::int64_t position, std::uint8_t* dest, int len) const {
  return read_all_at(descriptor(handle_), 0, position, dest, len, error_);
}

// --- Writing files ----------------------------------------------------------

namespace {

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
// rw-rw-rw- less the umask, as any ordinary create.
constexpr mode_t kCreateMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
// The longest write asked of the system at once.
constexpr std::size_t kMaxWrite = std::numeric_limits<ssize_t>::max();

SystemError last_error() { return SystemError{static_cast<unsigned long>(errno)}; }

}  // namespace

std::string error_text(SystemError error) { return std::strerror(static_cast<int>(error.code)); }

bool is_name_taken(SystemError error) { return error.code == EEXIST; }

bool is_folder_error(SystemError error) { return error.code == EISDIR; }

bool is_name_refused(SystemError error) {
  return error.code == ENAMETOOLONG || error.code == EILSEQ;
}

SystemError name_error(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) return {};
  const SystemError error = last_error();
  return is_name_refused(error) ? error : SystemError{};
}

namespace {

// rwxrwxrwx less the umask, as any ordinary mkdir.
constexpr mode_t kFolderMode = S_IRWXU | S_IRWXG | S_IRWXO;

// The folder above `path`: up to its last slash, trailing slashes left
// out; empty when there is none.
std::string parent_of(const std::string& path) {
  std::size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return {};
  const std::size_t slash = path.rfind('/', end);
  if (slash == std::string::npos) return {};
  end = path.find_last_not_of('/', slash);
  return path.substr(0, end == std::string::npos ? 1 : end + 1);
}

}  // namespace

bool is_not_a_folder(SystemError error) { return error.code == ENOTDIR; }

namespace {

// What a walk down a folder's path does with a part that is not there.
enum class Walk {
  kOpen,  // fails
  kMake,  // makes it
  kFind,  // says what making it would meet, and stops
};

// The parts of a path one after the other, separators left out.
class PathParts {
 public:
  explicit PathParts(const std::string& path) : path_(path) {}
  // The next part, or false at the end; `part` gets it, `end()` where it
  // ends in the path.
  bool next(std::string& part) {
    start_ = path_.find_first_not_of('/', end_);
    if (start_ == std::string::npos) return false;
    end_ = std::min(path_.find('/', start_), path_.size());
    part.assign(path_, start_, end_ - start_);
    return true;
  }
  std::size_t end() const { return end_; }
  bool last() const { return path_.find_first_not_of('/', end_) == std::string::npos; }

 private:
  const std::string& path_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

int open_folder_at(int at, const char* name) {
  int fd = -1;
  do {
    fd = openat(at, name, kFolderAccess | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Whether the parts of `parts` from where it stands on, the first being
// `part`, are names the folder `at` could hold (NAME_MAX, as the system
// gives it for that folder); ENAMETOOLONG in `error` where one is longer.
bool parts_fit(int at, std::string part, PathParts& parts, SystemError& error) {
  errno = 0;
  const long longest = at == AT_FDCWD ? pathconf(".", _PC_NAME_MAX) : fpathconf(at, _PC_NAME_MAX);
  if (longest < 0) return true;  // no limit, or none the system says
  do {
    if (part.size() > static_cast<std::size_t>(longest)) {
      error = SystemError{static_cast<unsigned long>(ENAMETOOLONG)};
      return false;
    }
  } while (parts.next(part));
  return true;
}

// Walks down `path` one part at a time, each folder opened from the one
// above it (openat), so that no path longer than the system takes whole
// (PATH_MAX) is ever given to it: the folder `path` leads to, open, or
// none, with `error` saying why. A part that is not there is made with
// kMake (each added to `made` as the path up to it); with kFind, the walk
// stops there, `error` saying what making the rest would meet (none where
// it would go through). A link to nothing where the folder itself should
// be has the name as much as a file does: ENOTDIR.
int walk(const std::string& path, Walk mode, std::vector<std::string>* made, SystemError& error) {
  int at = AT_FDCWD;
  if (!path.empty() && path.front() == '/') {
    at = open_folder_at(AT_FDCWD, "/");
    if (at < 0) {
      error = last_error();
      return -1;
    }
  }
  auto step = [&at](int fd) {
    if (at != AT_FDCWD) ::close(at);
    at = fd;
  };
  PathParts parts(path);
  std::string part;
  bool any = false;
  while (parts.next(part)) {
    any = true;
    int fd = open_folder_at(at, part.c_str());
    if (fd < 0 && errno == ENOENT && mode == Walk::kMake) {
      if (mkdirat(at, part.c_str(), kFolderMode) == 0) {
        made->push_back(path.substr(0, parts.end()));
        fd = open_folder_at(at, part.c_str());
      } else if (errno == EEXIST) {
        // A link to nothing, or a folder made meanwhile.
        fd = open_folder_at(at, part.c_str());
        if (fd < 0 && errno == EEXIST) errno = ENOENT;
      }
    }
    if (fd < 0) {
      error = last_error();
      struct stat st {};
      const bool link =
          error.code == ENOENT && fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (link && parts.last()) error = SystemError{static_cast<unsigned long>(ENOTDIR)};
      if (mode == Walk::kFind && error.code == ENOENT && !link && parts_fit(at, part, parts, error))
        error = {};
      step(-1);
      return -1;
    }
    step(fd);
  }
  if (!any) {
    step(open_folder_at(at, "."));
    if (at < 0) error = last_error();
  }
  return at;
}

// Makes `path` and the missing folders above it, each one made added to
// `made` outermost first. True when `path` is there at the end, whatever
// it is: what has the name is the caller's to look at.
bool make_path(const std::string& path, std::vector<std::string>& made, SystemError& error) {
  auto make_one = [&] {
    if (mkdir(path.c_str(), kFolderMode) == 0) {
      made.push_back(path);
      return true;
    }
    error = last_error();
    return error.code == EEXIST;
  };
  if (make_one()) return true;
  if (error.code != ENOENT) return false;
  const std::string parent = parent_of(path);
  if (parent.empty() || parent == path || !make_path(parent, made, error)) return false;
  return make_one();
}

// Opens the folder `path` leads to, named whole: -1 when that fails, with
// `error` saying why.
int open_whole(const std::string& path, SystemError& error) {
  const char* name = path.empty() ? "." : path.c_str();
  const int fd = open_folder_at(AT_FDCWD, name);
  if (fd >= 0) return fd;
  error = last_error();
  // A link to nothing has the name as much as a file does.
  struct stat st {};
  if (error.code == ENOENT && lstat(name, &st) == 0)
    error = SystemError{static_cast<unsigned long>(ENOTDIR)};
  return -1;
}

}  // namespace

// A path is named whole, with one descriptor, where the system takes it;
// where it is too long for that (or a part of it is too long, which the
// walk then finds), walked.
Folder Folder::open(const std::string& path, SystemError& error) {
  int fd = open_whole(path, error);
  if (fd < 0 && error.code == ENAMETOOLONG) fd = walk(path, Walk::kOpen, nullptr, error);
  return fd < 0 ? Folder() : Folder(fd, path);
}

Folder Folder::find(const std::string& path, SystemError& error) {
  const int fd = walk(path, Walk::kFind, nullptr, error);
  return fd < 0 ? Folder() : Folder(fd, path);
}

Folder Folder::make(const std::string& path, std::vector<std::string>& made, SystemError& error) {
  if (path.empty()) return open(path, error);
  int fd = -1;
  if (make_path(path, made, error)) {
    fd = open_whole(path, error);
  } else if (error.code == ENAMETOOLONG) {
    // The folders made by their whole paths are there: the walk goes
    // through them.
    fd = walk(path, Walk::kMake, &made, error);
  }
  // Else a file on the way: what mkdir says of it.
  return fd < 0 ? Folder() : Folder(fd, path);
}

void Folder::close() {
  if (handle_ != kNoHandle) ::close(descriptor(handle_));
  handle_ = kNoHandle;
}

FileIdentity Folder::identity() const {
  return is_open() ? identity_of_descriptor(descriptor(handle_)) : FileIdentity{};
}

NewFile Folder::create(const std::string& name, SystemError& error) const {
  NewFile file;
  // O_EXCL also fails on a link of the name, dangling or not, rather than
  // follow it.
  const int fd = openat(descriptor(handle_), name.c_str(), kCreateFlags, kCreateMode);
  if (fd < 0) {
    error = last_error();
  } else {
    file.handle_ = fd;
  }
  return file;
}

bool Folder::replace(const std::string& from, const std::string& to, SystemError& error) const {
  if (renameat(descriptor(handle_), from.c_str(), descriptor(handle_), to.c_str()) == 0)
    return true;
  error = last_error();
  return false;
}

bool Folder::remove(const std::string& name) const {
  return unlinkat(descriptor(handle_), name.c_str(), 0) == 0;
}

bool Folder::is_folder(const std::string& name) const {
  struct stat st {};
  return fstatat(descriptor(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(st.st_mode);
}

SystemError Folder::name_error(const std::string& name) const {
  struct stat st {};
  if (fstatat(descriptor(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return {};
  const SystemError error = last_error();
  return is_name_refused(error) ? error : SystemError{};
}

FileIdentity Folder::identity_of(const std::string& name) const {
  struct stat st {};
  if (fstatat(descriptor(handle_), name.c_str(), &st, 0) != 0) return {};
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      true};
}

Folder Folder::open_folder(const std::string& name, SystemError& error) const {
  Folder folder;
  int fd = -1;
  do {
    fd = openat(descriptor(handle_), name.c_str(), kFolderAccess | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = last_error();
    // A link to nothing has the name as much as a file does.
    struct stat st {};
    if (error.code == ENOENT &&
        fstatat(descriptor(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      error = SystemError{static_cast<unsigned long>(ENOTDIR)};
    return folder;
  }
  folder.handle_ = fd;
  folder.path_ = path_of(name);
  return folder;
}

Folder Folder::make_folder(const std::string& name, bool& made, SystemError& error) const {
  made = mkdirat(descriptor(handle_), name.c_str(), kFolderMode) == 0;
  if (!made) {
    const SystemError failed = last_error();
    if (failed.code != EEXIST) {
      error = failed;
      return {};
    }
  }
  return open_folder(name, error);
}

bool Folder::remove_folder(const std::string& name) const {
  return unlinkat(descriptor(handle_), name.c_str(), AT_REMOVEDIR) == 0;
}

void remove_empty_folders(const std::vector<std::string>& made) {
  // rmdir() takes only an empty folder; the folders above one that stays
  // hold it, so the first that stays ends the walk.
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    if (rmdir(it->c_str()) != 0 &&
        (errno != ENAMETOOLONG || !remove_folder_by_parts(it->c_str(), it->size())))
      return;
  }
}

std::size_t name_start(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string path_in_folder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + '/' + name;
}

std::string full_path(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  constexpr std::size_t kFirstRoom = 256;
  std::string here(kFirstRoom, '\0');
  while (getcwd(here.data(), here.size()) == nullptr) {
    if (errno != ERANGE) return path.empty() ? "." : path;
    here.resize(here.size() * 2);
  }
  here.resize(std::strlen(here.c_str()));
  return path.empty() ? here : path_in_folder(here, path);
}

namespace {

// `path` with every link followed, or empty when it leads nowhere.
std::string real_path(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr),
                                                         &std::free);
  return real != nullptr ? std::string(real.get()) : std::string();
}

}  // namespace

namespace {

// What the link `path` holds, or empty when it is no link.
std::string link_text(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
  constexpr std::size_t kFirstRoom = 256;
  std::string text(kFirstRoom, '\0');
  for (;;) {
    const ssize_t n = readlink(path.c_str(), text.data(), text.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

// Puts the parts of `path` on `parts`, the first last.
void push_parts(const std::string& path, std::vector<std::string>& parts) {
  std::size_t end = path.size();
  while (end > 0) {
    const std::size_t slash = path.rfind('/', end - 1);
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (end > start) parts.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    end = slash;
  }
}

}  // namespace

std::string resolved_folder(const std::string& path) {
  const std::string full = full_path(path);
  std::string resolved = real_path(full);
  if (!resolved.empty()) return resolved;
  // Part by part from the root: each part that is there as the system
  // finds it, a link followed whether what it leads to is there or not, so
  // that a ".." after a link leaves the link's target; from the first part
  // that is not there on, as given, a ".." taking back the part before it.
  std::vector<std::string> parts;  // still to go, the next last
  push_parts(full, parts);
  resolved.assign(1, '/');
  bool found = true;
  int links = 0;
  while (!parts.empty()) {
    const std::string part = std::move(parts.back());
    parts.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      resolved = parent_of(resolved);
      if (resolved.empty()) resolved.assign(1, '/');
      continue;
    }
    std::string next = path_in_folder(resolved, part);
    if (found && links < kMostLinks) {
      const std::string text = link_text(next);
      if (!text.empty()) {
        ++links;
        if (text.front() == '/') resolved.assign(1, '/');
        push_parts(text, parts);
        continue;
      }
    }
    struct stat st {};
    found = found && lstat(next.c_str(), &st) == 0;
    resolved = std::move(next);
  }
  return resolved;
}

std::string link_target(const std::string& path) {
  std::string text = link_text(path);
  if (text.empty() || text.front() == '/') return text;
  return path_in_folder(path.substr(0, name_start(path)), text);
}

FileIdentity identity_of_name(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      true};
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> files_in_folder(const std::string& path, SystemError& error) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(path.c_str()), closedir);
  if (folder == nullptr) {
    error = last_error();
    return names;
  }
  while (const dirent* entry = readdir(folder.get())) {
    const std::string name = entry->d_name;
    // A link to a folder is a folder here, as Explorer lists it.
    struct stat st {};
    const std::string entry_path = path_in_folder(path, name);
    if (name == "." || name == ".." || (stat(entry_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool is_in_temporary_folder(const std::string& /*path*/) { return false; }

// Not const: each write moves the file on.
// NOLINTNEXTLINE(readability-make-member-function-const)
bool NewFile::write_all(const std::uint8_t* data, std::size_t size, SystemError& error) {
  if (!is_open()) return false;
  const int fd = descriptor(handle_);
  while (size > 0) {
    const ssize_t n = ::write(fd, data, std::min(size, kMaxWrite));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? last_error() : SystemError{static_cast<unsigned long>(EIO)};
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

// The zeros a slice without data is written from.
constexpr std::size_t kZeroBlockSize = std::size_t{64} << 10;
const std::uint8_t kZeroBlock[kZeroBlockSize] = {};

// Slices handed to one writev: IOV_MAX at the most, and few enough to sit
// on the stack (a file of 64 KiB of directory clusters is 33 of them).
constexpr std::size_t kPieces = std::min<std::size_t>(IOV_MAX, 128);

// Writes every byte of the `count` pieces, as many calls as the system
// needs: one unless it takes fewer bytes than given.
bool write_pieces(int fd, iovec* pieces, std::size_t count, SystemError& error) {
  while (count > 0) {
    const ssize_t n = ::writev(fd, pieces, static_cast<int>(count));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? last_error() : SystemError{static_cast<unsigned long>(EIO)};
      return false;
    }
    auto left = static_cast<std::size_t>(n);
    while (count > 0 && left >= pieces->iov_len) {
      left -= pieces->iov_len;
      ++pieces;
      --count;
    }
    if (left > 0) {
      pieces->iov_base = static_cast<std::uint8_t*>(pieces->iov_base) + left;
      pieces->iov_len -= left;
    }
  }
  return true;
}

}  // namespace

bool NewFile::write_slices(std::span<const ByteSlice> slices, SystemError& error) {
  if (!is_open()) return false;
  const int fd = descriptor(handle_);
  std::array<iovec, kPieces> pieces;
  // The common case, a file's slices all in one call: each slice a piece.
  if (slices.size() <= kPieces) {
    std::size_t bytes = 0;
    bool fits = true;
    for (std::size_t i = 0; i < slices.size(); ++i) {
      const ByteSlice& slice = slices[i];
      fits = fits && (slice.data != nullptr || slice.size <= kZeroBlockSize);
      pieces[i] = iovec{const_cast<std::uint8_t*>(slice.data != nullptr ? slice.data : kZeroBlock),
                        slice.size};
      bytes += slice.size;
    }
    if (fits && bytes <= kMaxWrite) return write_pieces(fd, pieces.data(), slices.size(), error);
  }
  std::size_t next = 0;   // the first slice not yet handed over whole
  std::size_t taken = 0;  // its bytes already handed over
  while (next < slices.size()) {
    // As many slices as one call takes and no more than it may write, a
    // run of zeros longer than the zero block taken block by block.
    std::size_t count = 0;
    std::size_t bytes = 0;
    while (next < slices.size() && count < kPieces && bytes < kMaxWrite) {
      const ByteSlice& slice = slices[next];
      std::size_t len = std::min(slice.size - taken, kMaxWrite - bytes);
      const std::uint8_t* data = kZeroBlock;
      if (slice.data != nullptr) {
        data = slice.data + taken;
      } else {
        len = std::min(len, kZeroBlockSize);
      }
      pieces[count++] = iovec{const_cast<std::uint8_t*>(data), len};
      bytes += len;
      taken += len;
      if (taken == slice.size) {
        ++next;
        taken = 0;
      }
    }
    if (!write_pieces(fd, pieces.data(), count, error)) return false;
  }
  return true;
}

bool NewFile::close(SystemError& error) {
  if (!is_open()) return true;
  const int closed = ::close(descriptor(handle_));
  handle_ = kNoHandle;
  if (closed == 0) return true;
  error = last_error();
  return false;
}

// --- Console and text -------------------------------------------------------

namespace {

// The character set a locale's name gives, as in language[_territory]
// [.codeset][@modifier]: "UTF-8" for "en_US.UTF-8", empty when it names
// none.
std::string_view codeset_of(std::string_view locale) {
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view rest = locale.substr(dot + 1);
  return rest.substr(0, rest.find('@'));
}

// The locale the user chose for characters: the first of LC_ALL, LC_CTYPE
// and LANG that is set and not empty.
std::string_view chosen_locale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// `codeset` without case, hyphens and underscores: "utf8" for "UTF-8".
std::string folded_name(std::string_view codeset) {
  std::string folded;
  for (const char c : codeset) {
    if (c == '-' || c == '_') continue;
    folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return folded;
}

// The user's locale for characters, loaded once. The tool itself keeps the
// "C" locale; this one is only asked about the bytes a terminal is sent. A
// locale the C library cannot load (one named but never generated, as
// en_US.UTF-8 often is) is taken by the character set its name gives: the
// terminal was set up for that, installed or not.
class UserLocale {
 public:
  UserLocale() : locale_(newlocale(LC_CTYPE_MASK, "", locale_t{})) {
    const std::string codeset = folded_name(locale_ != locale_t{} ? nl_langinfo_l(CODESET, locale_)
                                                                  : codeset_of(chosen_locale()));
    utf8_ = codeset == "utf8";
    shift_jis_ = codeset == "sjis" || codeset == "shiftjis" || codeset == "cp932" ||
                 codeset == "windows31j" || codeset == "mskanji";
    // C and POSIX name their character set so; the C library's own reading
    // of the bytes above 0x7F there differs from one library to the next.
    ascii_ = locale_ == locale_t{} || codeset == "ansix3.41968" || codeset == "ascii" ||
             codeset == "usascii";
  }
  ~UserLocale() {
    if (locale_ != locale_t{}) freelocale(locale_);
  }
  UserLocale(const UserLocale&) = delete;
  UserLocale& operator=(const UserLocale&) = delete;

  bool utf8() const { return utf8_; }
  bool shift_jis() const { return shift_jis_; }

  std::size_t printable_length(std::string_view text) const {
    if (text.empty()) return 0;
    if (ascii_) {
      const auto b = static_cast<unsigned char>(text[0]);
      return b >= kFirstPrintable && b < kDelete ? 1 : 0;
    }
    const locale_t previous = uselocale(locale_);
    std::mbstate_t state{};
    wchar_t c = 0;
    const std::size_t n = std::mbrtowc(&c, text.data(), text.size(), &state);
    const bool printable = n != 0 && n <= text.size() && std::iswprint(static_cast<wint_t>(c)) != 0;
    uselocale(previous);
    return printable ? n : 0;
  }

 private:
  static constexpr unsigned char kFirstPrintable = 0x20;
  static constexpr unsigned char kDelete = 0x7F;
  locale_t locale_;
  bool utf8_ = false;
  bool shift_jis_ = false;
  bool ascii_ = true;
};

const UserLocale& user_locale() {
  static const UserLocale locale;
  return locale;
}

}  // namespace

// The standard descriptors are asked once each: what they lead to does not
// change during a run, and asking for every line would cost a system call
// per output file.
bool is_terminal(std::FILE* stream) {
  const int fd = fileno(stream);
  if (fd < STDIN_FILENO || fd > STDERR_FILENO) return isatty(fd) == 1;
  static int terminal[] = {-1, -1, -1};  // unknown, then 0 or 1
  int& known = terminal[fd];
  if (known < 0) known = isatty(fd) == 1 ? 1 : 0;
  return known == 1;
}

bool shows_text(std::FILE* stream) { return user_locale().utf8() && is_terminal(stream); }

bool locale_is_shift_jis() { return user_locale().shift_jis(); }

std::size_t printable_character_length(std::string_view text) {
  return user_locale().printable_length(text);
}

std::string shown_path(std::string_view path) { return std::string(path); }

void append_native_for_file(std::string_view text, std::string& out) { out += text; }

bool write_text(std::FILE* stream, std::string_view utf8) {
  return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
}

bool write_standard_output(std::string_view bytes) {
  if (std::fflush(stdout) != 0) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), std::min(bytes.size(), kMaxWrite));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A terminal window closes with the program only where the user chose so;
// nothing here tells such a window apart.
bool owns_console_window() { return false; }

void wait_for_key() {}

// A locale of its own for the thread (uselocale), C.UTF-8 for the character
// type only; the thread goes back to what it had when it goes.
Utf8Conversions::Utf8Conversions() {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) return;
  locale_ = utf8;
  previous_ = uselocale(utf8);
}

Utf8Conversions::~Utf8Conversions() {
  if (locale_ == nullptr) return;
  uselocale(static_cast<locale_t>(previous_));
  freelocale(static_cast<locale_t>(locale_));
}

}  // namespace tunerip::platform
