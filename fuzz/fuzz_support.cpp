#include "fuzz_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace tunerip::fuzz {
namespace {

namespace fs = std::filesystem;

// In memory where the system has a tmpfs at /dev/shm (unless TMPDIR says
// otherwise): an input can make the tool write 128 files, and on a disk
// busy with other writes, creating them can stall past the fuzzer's
// one-second limit, which one long run showed.
fs::path scratch_base() {
  std::error_code ec;
  if (std::getenv("TMPDIR") == nullptr && fs::is_directory("/dev/shm", ec)) return "/dev/shm";
  return fs::temp_directory_path(ec);
}

// Made on first use, removed at exit. A crash leaves it behind.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code ec;
    std::string pattern = (scratch_base() / "tunerip-fuzz-XXXXXX").string();
    if (ec || ::mkdtemp(pattern.data()) == nullptr) {
      std::perror("tunerip fuzz: cannot create a scratch folder");
      std::abort();
    }
    path_ = pattern;
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& scratch_folder() {
  static const ScratchFolder folder;
  return folder.path();
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void change_directory(const fs::path& path) {
  std::error_code ec;
  fs::current_path(path, ec);
  if (ec) {
    std::fprintf(stderr, "tunerip fuzz: cannot enter %s\n", path.string().c_str());
    std::abort();
  }
}

// The directory the process started in, taken once before the first input.
const fs::path& home_folder() {
  static const fs::path home = fs::current_path();
  return home;
}

}  // namespace

bool write_file(const char* path, const std::uint8_t* data, std::size_t size) {
  File f(std::fopen(path, "wb"));
  if (!f) return false;
  const bool written = std::fwrite(data, 1, size, f.get()) == size;
  return std::fclose(f.release()) == 0 && written;
}

ScratchRun::ScratchRun(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
  home_folder();
  change_directory(scratch_folder());
  stored_ = write_file(kImageName, data, size);
}

ScratchRun::~ScratchRun() {
  clear_outputs();
  change_directory(home_folder());
}

void ScratchRun::clear_outputs() {
  // Collected first: removing entries while the folder is being listed may
  // skip some.
  std::vector<fs::path> outputs;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(scratch_folder(), ec)) {
    if (entry.path().filename() != kImageName) outputs.push_back(entry.path());
  }
  for (const auto& path : outputs) fs::remove_all(path, ec);
}

const std::string& ScratchRun::folder() {
  static const std::string path = scratch_folder().string();
  return path;
}

bool ScratchRun::input_unchanged() const {
  File f(std::fopen(kImageName, "rb"));
  if (!f) return false;
  std::vector<std::uint8_t> stored(size_ + 1);
  const std::size_t got = std::fread(stored.data(), 1, stored.size(), f.get());
  return got == size_ && std::equal(data_, data_ + size_, stored.begin());
}

namespace {

// A pipe's two ends; both -1 when it cannot be made.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) return;
    read_end = fds[0];
    write_end = fds[1];
  }
};

// A write to a pipe whose reader has gone fails with EPIPE instead of
// ending the process; a write past the file-size limit fails with EFBIG.
// And libFuzzer's timer signal, which comes every second and whose
// handler it installs without SA_RESTART, restarts the system call it
// interrupts: a write of the tool's to standard output, blocked while the
// pipe is full, would fail with EINTR and lose its bytes, which no run of
// the tool meets (one long run did, as a line of JSON cut short).
void prepare_signals() {
  static const bool prepared = [] {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction timer {};
    const bool handled = ::sigaction(SIGALRM, nullptr, &timer) == 0 &&
                         ((timer.sa_flags & SA_SIGINFO) != 0 ||
                          (timer.sa_handler != SIG_DFL && timer.sa_handler != SIG_IGN));
    if (handled) {
      timer.sa_flags |= SA_RESTART;
      ::sigaction(SIGALRM, &timer, nullptr);
    }
    return true;
  }();
  (void)prepared;
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void fail_setup(const char* what) {
  std::perror(what);
  std::abort();
}

}  // namespace

StandardOutputCapture::StandardOutputCapture(bool discard) {
  prepare_signals();
  std::fflush(stdout);
  saved_ = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (saved_ < 0) fail_setup("tunerip fuzz: cannot keep standard output");
  if (discard) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || ::dup2(null, 1) < 0) fail_setup("tunerip fuzz: cannot open /dev/null");
    ::close(null);
    return;
  }
  const Pipe pipe;
  if (pipe.read_end < 0 || ::dup2(pipe.write_end, 1) < 0)
    fail_setup("tunerip fuzz: cannot catch standard output");
  ::close(pipe.write_end);
  read_end_ = pipe.read_end;
  drain_ = std::thread([this] {
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
      const ssize_t n = ::read(read_end_, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text_.append(buffer.data(), static_cast<std::size_t>(n));
    }
  });
}

void StandardOutputCapture::end() {
  if (ended_) return;
  ended_ = true;
  std::fflush(stdout);
  // The pipe's last write end closes here: the thread reads to its end.
  ::dup2(saved_, 1);
  ::close(saved_);
  if (drain_.joinable()) drain_.join();
  if (read_end_ >= 0) ::close(read_end_);
}

const std::string& StandardOutputCapture::text() {
  end();
  return text_;
}

StandardOutputCapture::~StandardOutputCapture() { end(); }

SilencedStandardError::SilencedStandardError() : saved_(stderr) {
  static std::FILE* const null = std::fopen("/dev/null", "w");
  if (null == nullptr) fail_setup("tunerip fuzz: cannot open /dev/null");
  stderr = null;
}

SilencedStandardError::~SilencedStandardError() {
  std::fflush(stderr);
  stderr = saved_;
}

StandardInputFeed::StandardInputFeed(const std::uint8_t* data, std::size_t size,
                                     std::size_t zeros) {
  prepare_signals();
  const Pipe pipe;
  if (pipe.read_end < 0) return;
  saved_ = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  if (saved_ < 0 || ::dup2(pipe.read_end, 0) < 0)
    fail_setup("tunerip fuzz: cannot feed standard input");
  ::close(pipe.read_end);
  const int write_end = pipe.write_end;
  fill_ = std::thread([=] {
    static const std::array<std::uint8_t, 64 * 1024> kZeros{};
    bool open = write_all(write_end, data, size);
    for (std::size_t left = zeros; open && left > 0;) {
      const std::size_t n = std::min(left, kZeros.size());
      open = write_all(write_end, kZeros.data(), n);
      left -= n;
    }
    ::close(write_end);
  });
}

StandardInputFeed::~StandardInputFeed() {
  if (saved_ < 0) return;
  // The pipe's read end closes here: the thread's next write fails.
  ::dup2(saved_, 0);
  ::close(saved_);
  fill_.join();
}

namespace {

// The limit to go back to, the one in force, and whether it is set.
struct rlimit g_unlimited {};
struct rlimit g_limit {};
volatile std::sig_atomic_t g_limited = 0;

}  // namespace

void lift_limit() {
  if (g_limited != 0) ::setrlimit(RLIMIT_FSIZE, &g_unlimited);
  g_limited = 0;
}

namespace {

// The signals a crash or a timeout comes with, and what handled them
// before.
constexpr std::array<int, 6> kCrashSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGALRM};
std::array<struct sigaction, kCrashSignals.size()> g_previous{};

// The limit is lifted before the handler that was there runs. The timer's
// comes every second and returns unless the input ran too long: the limit
// then comes back.
void on_crash_signal(int signal, siginfo_t* info, void* context) {
  const bool limited = g_limited != 0;
  lift_limit();
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    if (kCrashSignals[i] != signal) continue;
    const struct sigaction& previous = g_previous[i];
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
      previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler == SIG_DFL) {
      ::sigaction(signal, &previous, nullptr);
      ::raise(signal);
    } else if (previous.sa_handler != SIG_IGN) {
      previous.sa_handler(signal);
    }
  }
  if (limited && signal == SIGALRM && ::setrlimit(RLIMIT_FSIZE, &g_limit) == 0) g_limited = 1;
}

}  // namespace

FileSizeLimit::FileSizeLimit(std::size_t bytes) {
  prepare_signals();
  if (::getrlimit(RLIMIT_FSIZE, &g_unlimited) != 0) fail_setup("tunerip fuzz: getrlimit");
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_sigaction = on_crash_signal;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(kCrashSignals[i], &action, &g_previous[i]);
  }
  g_limit = g_unlimited;
  g_limit.rlim_cur = std::min<rlim_t>(bytes, g_unlimited.rlim_max);
  g_limited = 1;
  if (::setrlimit(RLIMIT_FSIZE, &g_limit) != 0) fail_setup("tunerip fuzz: setrlimit");
}

FileSizeLimit::~FileSizeLimit() {
  // The handlers go first: the timer's, coming while the limit is being
  // lifted, would set it again.
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i)
    ::sigaction(kCrashSignals[i], &g_previous[i], nullptr);
  lift_limit();
}

}  // namespace tunerip::fuzz

// A sanitizer's report ends in its summary line, before the process dies
// and libFuzzer writes the input that crashed it: the file-size limit is
// lifted first. The line itself goes out as the runtime's own default
// would print it, to descriptor 2.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer runtimes' name for it
extern "C" void __sanitizer_report_error_summary(const char* summary) {
  tunerip::fuzz::lift_limit();
  const std::size_t length = std::strlen(summary);
  if (::write(2, summary, length) >= 0) (void)::write(2, "\n", 1);
}
