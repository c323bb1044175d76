#include "tool_runner.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace tunerip::testing {

namespace fs = std::filesystem;

namespace {

// The tool's way out of the mode of a console window of its own.
constexpr char kNoPause[] = "TUNERIP_NO_PAUSE";
constexpr unsigned short kTerminalRows = 50;
constexpr unsigned short kTerminalColumns = 200;
constexpr std::chrono::milliseconds kKeyDelay{300};
// The descriptors looked at for those a tool inherits: far more than a
// test runner holds.
constexpr int kHighestInherited = 256;

#ifdef TUNERIP_LAUNCHER
const std::vector<std::string> kLauncher{TUNERIP_LAUNCHER};
#else
const std::vector<std::string> kLauncher;
#endif
}  // namespace

TempFolder::TempFolder() {
  std::string name = (fs::temp_directory_path() / "tunerip-test-XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = name;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

Bytes read_whole(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

namespace {

void list_into(const fs::path& folder, const std::string& prefix, Files& files) {
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    const std::string name = prefix + e.path().filename().string();
    const fs::file_status st = e.symlink_status();
    if (fs::is_symlink(st)) {
      files[name + " -> " + fs::read_symlink(e.path()).string()] = {};
    } else if (fs::is_directory(st)) {
      files[name + "/"] = {};
      list_into(e.path(), name + "/", files);
    } else if (fs::is_fifo(st)) {
      files[name + "|"] = {};
    } else {
      files[name] = read_whole(e.path());
    }
  }
}

}  // namespace

Files list_folder(const fs::path& folder) {
  Files files;
  list_into(folder, "", files);
  return files;
}

namespace {

// One stream of the tool's that the runner reads, and where its bytes go.
struct Source {
  int fd;
  std::string* sink;
};

// Reads the streams to their ends together, so that none can fill up
// while another is waited on; `after_read` runs after each read. A tool
// that neither writes nor ends for kQuietSeconds (waiting on something
// that never comes) is killed.
void drain(std::vector<Source> sources, pid_t pid, const std::function<void()>& after_read) {
  std::vector<pollfd> fds;
  fds.reserve(sources.size());
  for (const Source& s : sources) fds.push_back({s.fd, POLLIN, 0});
  std::size_t open_streams = fds.size();
  char buf[4096];
  while (open_streams > 0) {
    const int ready = poll(fds.data(), fds.size(), kQuietSeconds * 1000);
    if (ready == 0) {
      kill(pid, SIGKILL);
      continue;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sources[i].sink->append(buf, static_cast<std::size_t>(n));
        after_read();
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
}

// In the tool's process, before it starts: standard input becomes a pipe
// that a process of its own fills with `bytes`. The feeder keeps no other
// descriptor, so that the tool's output pipes end with the tool.
void feed_standard_input(const Bytes& bytes) {
  int fds[2];
  if (pipe(fds) != 0) _exit(127);
  const pid_t feeder = fork();
  if (feeder < 0) _exit(127);
  if (feeder == 0) {
    constexpr int kDescriptors = 1'024;
    for (int fd = 0; fd < kDescriptors; ++fd) {
      if (fd != fds[1]) close(fd);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
  close(fds[1]);
}

// Fills a pipe all but kBlockedRoom bytes: the tool's writes go in until
// one does not fit, which then waits for a reader. The pipe is made two
// pages long, the first filled whole and the second but for the room:
// writes of up to a page go in whole or wait, and a short one is added to
// the last page only while it fits there.
constexpr std::size_t kBlockedRoom = 256;

void fill_pipe(int fd) {
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || fcntl(fd, F_SETPIPE_SZ, 2 * page) != 2 * page)
    throw std::runtime_error("cannot size the pipe");
  const std::vector<char> filler(static_cast<std::size_t>(page), '\0');
  const std::size_t sizes[] = {filler.size(), filler.size() - kBlockedRoom};
  for (const std::size_t size : sizes) {
    if (write(fd, filler.data(), size) != static_cast<ssize_t>(size))
      throw std::runtime_error("cannot fill the pipe");
  }
}

}  // namespace

std::string console_text(const std::string& shown) {
  std::string text;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\r') continue;
    if (shown[i] == '\x1b' && i + 1 < shown.size() && shown[i + 1] == '[') {
      i += 2;
      while (i < shown.size() && (shown[i] < 0x40 || shown[i] > 0x7E)) ++i;
      continue;
    }
    text.push_back(shown[i]);
  }
  return text;
}

std::optional<WineTemporaryFolder> wine_temporary_folder() {
  // The launcher sets the prefix; wine names the user as the system does.
  constexpr std::string_view kPrefix = "WINEPREFIX=";
  for (const std::string& arg : kLauncher) {
    if (!arg.starts_with(kPrefix)) continue;
    const char* user = std::getenv("USER");
    const passwd* entry = user == nullptr || *user == '\0' ? getpwuid(getuid()) : nullptr;
    const std::string name = entry != nullptr ? entry->pw_name : user != nullptr ? user : "";
    if (name.empty()) return std::nullopt;
    WineTemporaryFolder folder{
        std::filesystem::path(arg.substr(kPrefix.size())) / "drive_c" / "users" / name / "Temp",
        "C:\\users\\" + name + "\\Temp"};
    if (!std::filesystem::is_directory(folder.unix_path)) return std::nullopt;
    return folder;
  }
  return std::nullopt;
}

Outcome run_tool(const Bytes& image, const RunSetup& setup, RunNotes* notes) {
  TempFolder folder;
  fs::create_directories((folder.path() / setup.image_name).parent_path());
  if (!writer::write_file((folder.path() / setup.image_name).string(), image)) {
    throw std::runtime_error("cannot write the image");
  }
  const fs::path& here = folder.path();
  for (const std::string& name : setup.folders) fs::create_directory(here / name);
  for (const auto& [name, bytes] : setup.files) {
    if (!writer::write_file((here / name).string(), bytes)) {
      throw std::runtime_error("cannot write " + name);
    }
  }
  for (const auto& [name, existing] : setup.hard_links)
    fs::create_hard_link(here / existing, here / name);
  for (const auto& [name, target] : setup.symlinks) fs::create_symlink(target, here / name);
  for (const std::string& name : setup.fifos) {
    if (mkfifo((here / name).c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
  }
  for (const std::string& name : setup.read_only_folders) {
    fs::create_directories(here / name);
    fs::permissions(here / name, fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  }

  // The tool, through its launcher where it has one (wine for tunerip.exe).
  std::vector<std::string> args = kLauncher;
  if (setup.through_cmd) {
    // cmd takes the program by its Windows path: the Unix root is drive Z:.
    std::string program = std::string("Z:") + TUNERIP_BINARY;
    std::replace(program.begin(), program.end(), '/', '\\');
    args.insert(args.end(), {"cmd", "/c", program});
  } else {
    args.emplace_back(TUNERIP_BINARY);
  }
  const std::vector<std::string> given =
      setup.args.value_or(std::vector<std::string>{setup.image_name});
  args.insert(args.end(), given.begin(), given.end());
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The test's environment, with the setup's variables on top.
  std::map<std::string, std::string> added = setup.environment;
  if (!setup.may_own_console) added.try_emplace(kNoPause, "1");
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (!added.contains(name) && name != kNoPause) env.push_back(entry);
  }
  for (const auto& [name, value] : added) env.push_back(name + '=' += value);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string dir = folder.path().string();

  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  // A terminal in raw mode, so that its line discipline adds no CR to the
  // tool's LF: what arrives is what the tool wrote.
  int terminal = -1;
  int terminal_side = -1;
  const bool stdout_terminal = setup.stdout_to == Stdout::kTerminal;
  if (stdout_terminal || setup.stdin_terminal || setup.stderr_terminal) {
    terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0)
      throw std::runtime_error("no pseudo-terminal");
    terminal_side = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    if (terminal_side < 0 || tcgetattr(terminal_side, &mode) != 0)
      throw std::runtime_error("no pseudo-terminal");
    cfmakeraw(&mode);
    tcsetattr(terminal_side, TCSANOW, &mode);
    // Wide enough that no line of a test wraps.
    const winsize size{kTerminalRows, kTerminalColumns, 0, 0};
    ioctl(terminal_side, TIOCSWINSZ, &size);
  }
  if (setup.stdout_to == Stdout::kBlocked) fill_pipe(out_pipe[1]);
  const std::string tmpfs_options = "size=" + std::to_string(kFullFolderBytes);
  const TempFolder out_folder;
  const fs::path out_file = out_folder.path() / "stdout";
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only async-signal-safe calls from here to the exec.
    dup2(setup.stderr_terminal ? terminal_side : err_pipe[1], STDERR_FILENO);
    switch (setup.stdout_to) {
      case Stdout::kPipe:
      case Stdout::kBlocked:
        dup2(out_pipe[1], STDOUT_FILENO);
        break;
      case Stdout::kClosed:
        close(STDOUT_FILENO);
        break;
      case Stdout::kTerminal:
        dup2(terminal_side, STDOUT_FILENO);
        break;
      case Stdout::kFile: {
        const int file = open(out_file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (file < 0 || dup2(file, STDOUT_FILENO) < 0) _exit(127);
        close(file);
        break;
      }
      case Stdout::kFull: {
        const int full = open("/dev/full", O_WRONLY);
        if (full < 0 || dup2(full, STDOUT_FILENO) < 0) _exit(127);
        break;
      }
      case Stdout::kReaderGone: {
        int gone[2];
        if (pipe(gone) != 0 || dup2(gone[1], STDOUT_FILENO) < 0) _exit(127);
        close(gone[0]);
        close(gone[1]);
        break;
      }
    }
    if (setup.close_stdin) close(STDIN_FILENO);
    if (setup.stdin_terminal) dup2(terminal_side, STDIN_FILENO);
    // The signals as a fresh process gets them, whatever the test process
    // was started with (a background job ignores SIGINT).
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (setup.input_file) {
      const int fd = open(setup.input_file->c_str(), O_RDONLY);
      if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) _exit(127);
      close(fd);
    }
    if (setup.piped_input) feed_standard_input(*setup.piped_input);
    const rlimit cpu{kCpuSeconds, kCpuSeconds};
    setrlimit(RLIMIT_CPU, &cpu);
    if (setup.core_files) {
      rlimit core{};
      if (getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = core.rlim_max;
        setrlimit(RLIMIT_CORE, &core);
      }
    }
    if (setup.file_size_limit) {
      // The tool ignores SIGXFSZ itself, and the limit is a full disk to
      // it. A Windows build knows no such signal: under wine, ignored from
      // the start, the limit is a failed write there too.
      if (kToolOnWindows) signal(SIGXFSZ, SIG_IGN);
      const rlimit fsize{*setup.file_size_limit, *setup.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &fsize);
    }
    if (setup.more_open_files) {
      // Below the limit, exactly that many descriptors the exec leaves
      // free (closed, or closed by the exec); one it leaves open above the
      // limit stays open.
      rlim_t free = 0;
      int fd = 0;
      for (; fd < kHighestInherited && free < *setup.more_open_files; ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags == -1 || (flags & FD_CLOEXEC) != 0) ++free;
      }
      const rlim_t limit = static_cast<rlim_t>(fd);
      const rlimit files{limit, limit};
      setrlimit(RLIMIT_NOFILE, &files);
    }
    if (setup.full_folder) {
      // Private, so that the mount does not spread to the namespace the
      // runner is in.
      if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
          mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", setup.full_folder->c_str(), "tmpfs", 0, tmpfs_options.c_str()) != 0)
        _exit(kNoFullFolder);
    }
    if (setup.permissions_bind && geteuid() == 0) {
      // Root's capabilities after the exec are those of the bounding set
      // (none is inherited here): the two that override permissions go.
      for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) _exit(kNoPermissionChecks);
      }
    }
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (setup.while_running) setup.while_running(pid, folder.path());

  Outcome outcome;
  std::vector<Source> sources;
  std::string* shown = nullptr;  // what the terminal shows
  std::string shown_elsewhere;
  if (terminal >= 0) {
    // A terminal's reads fail with EIO once the tool has gone and its
    // output has been read: the end, as for a pipe.
    close(terminal_side);
    shown = stdout_terminal         ? &outcome.out
            : setup.stderr_terminal ? &outcome.err
                                    : &shown_elsewhere;
    sources.push_back({terminal, shown});
  }
  if (stdout_terminal || setup.stdout_to == Stdout::kFile) {
    close(out_pipe[0]);
  } else {
    sources.push_back({out_pipe[0], &outcome.out});
  }
  if (setup.stderr_terminal) {
    close(err_pipe[0]);
  } else {
    sources.push_back({err_pipe[0], &outcome.err});
  }
  bool key_due = setup.key_after.has_value() && terminal >= 0;
  bool key_typed = false;
  const auto type_key = [&] {
    if (!key_due || console_text(*shown).find(*setup.key_after) == std::string::npos) return;
    key_due = false;
    // A moment in which a tool that does not wait would end; the tool is
    // looked at without being reaped.
    std::this_thread::sleep_for(kKeyDelay);
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == 0) {
      key_typed = true;
      const char key = 'x';
      if (write(terminal, &key, 1) != 1) throw std::runtime_error("cannot type on the terminal");
    }
  };
  drain(sources, pid, type_key);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : kSignalStatus + WTERMSIG(wstatus);
  if (setup.stdout_to == Stdout::kFile) {
    const Bytes out = read_whole(out_file);
    outcome.out.assign(out.begin(), out.end());
  }
  outcome.files = list_folder(folder.path());
  if (notes != nullptr) *notes = RunNotes{key_typed, fs::canonical(folder.path())};
  return outcome;
}

}  // namespace tunerip::testing
