// Runs inputs through a harness without libFuzzer, so that the harnesses
// build with any compiler and the seeds and regression inputs replay as an
// ordinary test. Arguments are files or folders of files; a file whose
// name ends in ".hex" holds its bytes as hexadecimal text, with "#" to the
// end of the line a comment.
#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

bool read_all(const fs::path& path, Bytes& out) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return false;
  out.resize(static_cast<std::size_t>(size));
  std::ifstream f(path, std::ios::binary);
  f.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return f.good() || (f.eof() && static_cast<std::size_t>(f.gcount()) == out.size());
}

int hex_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

bool decode_hex(const Bytes& text, Bytes& out) {
  out.clear();
  int high = -1;
  bool comment = false;
  for (const std::uint8_t byte : text) {
    const char ch = static_cast<char>(byte);
    if (ch == '\n') comment = false;
    if (comment || std::isspace(static_cast<unsigned char>(ch)) != 0) continue;
    if (ch == '#') {
      comment = true;
      continue;
    }
    const int v = hex_value(ch);
    if (v < 0) return false;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return high < 0;
}

bool replay(const fs::path& path) {
  Bytes bytes;
  if (!read_all(path, bytes)) {
    std::fprintf(stderr, "cannot read %s\n", path.string().c_str());
    return false;
  }
  if (path.extension() == ".hex") {
    Bytes decoded;
    if (!decode_hex(bytes, decoded)) {
      std::fprintf(stderr, "bad hex in %s\n", path.string().c_str());
      return false;
    }
    bytes.swap(decoded);
  }
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return true;
}

// libFuzzer's own timer, which checks an input's time: a signal every
// second, its handler installed without SA_RESTART. Here every
// tenth of a millisecond, so that a system call of a harness's that the signal would
// cut short (a write into a full pipe fails with EINTR) is cut short in
// the replay too.
void on_timer(int /*signal*/, siginfo_t* /*info*/, void* /*context*/) {}

void start_timer() {
  struct sigaction action {};
  action.sa_sigaction = on_timer;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  constexpr suseconds_t kMicroseconds = 100;
  const itimerval every{{0, kMicroseconds}, {0, kMicroseconds}};
  if (::sigaction(SIGALRM, &action, nullptr) != 0 || ::setitimer(ITIMER_REAL, &every, nullptr) != 0)
    std::perror("replay: no timer");
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fputs("usage: replay FILE|FOLDER...\n", stderr);
    return 2;
  }
  // Paths are made absolute first: the harness changes the current folder.
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    const fs::path arg = fs::absolute(argv[i], ec);
    if (fs::is_directory(arg, ec)) {
      std::vector<fs::path> files;
      for (const auto& entry : fs::directory_iterator(arg, ec)) {
        if (entry.is_regular_file(ec)) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else if (fs::is_regular_file(arg, ec)) {
      inputs.push_back(arg);
    } else {
      std::fprintf(stderr, "no such input: %s\n", argv[i]);
      return 1;
    }
  }
  start_timer();
  int failed = 0;
  for (const auto& path : inputs) {
    // Printed before the run, so that a crash names its input.
    std::fprintf(stderr, "replaying %s\n", path.string().c_str());
    std::fflush(stderr);
    if (!replay(path)) ++failed;
  }
  std::fprintf(stderr, "%zu inputs replayed, %d unreadable\n", inputs.size(), failed);
  return failed == 0 ? 0 : 1;
}
