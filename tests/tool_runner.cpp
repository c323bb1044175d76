#include "tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tunerip::testing {

namespace fs = std::filesystem;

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

Files list_folder(const fs::path& folder) {
  Files files;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (e.is_directory()) {
      files[name + "/"] = {};
    } else {
      files[name] = read_whole(e.path());
    }
  }
  return files;
}

namespace {

// Reads both pipes to their ends together, so that neither can fill up
// while the other is waited on.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_pipes = 2;
  char buf[4096];
  while (open_pipes > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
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

}  // namespace

Outcome run_tool(const Bytes& image, const RunSetup& setup) {
  TempFolder folder;
  if (!writer::write_file((folder.path() / setup.image_name).string(), image)) {
    throw std::runtime_error("cannot write the image");
  }
  for (const std::string& name : setup.folders) fs::create_directory(folder.path() / name);
  for (const auto& [name, bytes] : setup.files) {
    if (!writer::write_file((folder.path() / name).string(), bytes)) {
      throw std::runtime_error("cannot write " + name);
    }
  }

  std::vector<std::string> args{TUNERIP_BINARY};
  const std::vector<std::string> given =
      setup.args.value_or(std::vector<std::string>{setup.image_name});
  args.insert(args.end(), given.begin(), given.end());
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string dir = folder.path().string();

  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (setup.input_file) {
      const int fd = open(setup.input_file->c_str(), O_RDONLY);
      if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) _exit(127);
      close(fd);
    }
    if (setup.piped_input) feed_standard_input(*setup.piped_input);
    for (const auto& [name, value] : setup.environment) setenv(name.c_str(), value.c_str(), 1);
    const rlimit cpu{kCpuSeconds, kCpuSeconds};
    setrlimit(RLIMIT_CPU, &cpu);
    if (setup.file_size_limit) {
      // Ignored, the signal leaves the write to fail with EFBIG, as on a
      // full disk.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit fsize{*setup.file_size_limit, *setup.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &fsize);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);

  Outcome outcome;
  drain(out_pipe[0], err_pipe[0], outcome.out, outcome.err);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : kSignalStatus + WTERMSIG(wstatus);
  outcome.files = list_folder(folder.path());
  return outcome;
}

}  // namespace tunerip::testing
