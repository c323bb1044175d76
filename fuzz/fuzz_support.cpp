#include "fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

ScratchRun::ScratchRun(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
  home_folder();
  change_directory(scratch_folder());
  File f(std::fopen(kImageName, "wb"));
  if (!f) return;
  const bool written = std::fwrite(data, 1, size, f.get()) == size;
  stored_ = std::fclose(f.release()) == 0 && written;
}

ScratchRun::~ScratchRun() {
  // Collected first: removing entries while the folder is being listed may
  // skip some.
  std::vector<fs::path> outputs;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(".", ec)) {
    if (entry.path().filename() != kImageName) outputs.push_back(entry.path());
  }
  for (const auto& path : outputs) fs::remove_all(path, ec);
  change_directory(home_folder());
}

bool ScratchRun::input_unchanged() const {
  File f(std::fopen(kImageName, "rb"));
  if (!f) return false;
  std::vector<std::uint8_t> stored(size_ + 1);
  const std::size_t got = std::fread(stored.data(), 1, stored.size(), f.get());
  return got == size_ && std::equal(data_, data_ + size_, stored.begin());
}

}  // namespace tunerip::fuzz
