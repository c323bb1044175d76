// The least a run that writes files can cost: read the image once, then
// make each listed file with one exclusive create, one write and one close.
// The list is what the tool wrote, one "SIZE NAME" line per file, so that
// the floor makes the same names with the same sizes in the same order.
//
//   create_floor IMAGE LIST    run in the folder that is to receive the files
//
// The bytes written come from the image; what they are does not change the
// cost. POSIX only, as is the rest of the benchmark.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The image read through once, a block at a time into the one buffer, as
// cat would: the floor pays for the reads and nothing else.
constexpr std::size_t kReadBlock = 128 * 1024;

bool read_image(const char* path, char* buffer, std::size_t capacity) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = 0;
  while ((n = read(fd, buffer, capacity)) > 0) {
  }
  close(fd);
  return n == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fputs("usage: create_floor IMAGE LIST\n", stderr);
    return 2;
  }
  // The list is read before the clock matters much: a few hundred KB at most.
  std::vector<std::pair<std::size_t, std::string>> files;
  std::ifstream list(argv[2]);
  std::size_t size = 0;
  std::string name;
  std::size_t largest = 0;
  while (list >> size && list.get() == ' ' && std::getline(list, name)) {
    files.emplace_back(size, name);
    largest = std::max(largest, size);
  }

  // Not zero-filled: the bytes written are whatever the last block read left.
  const std::size_t capacity = std::max(kReadBlock, largest);
  const std::unique_ptr<char[]> buffer(new char[capacity]);
  if (!read_image(argv[1], buffer.get(), capacity)) {
    std::fprintf(stderr, "create_floor: cannot read %s\n", argv[1]);
    return 1;
  }

  for (const auto& [bytes, file] : files) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || write(fd, buffer.get(), bytes) != static_cast<ssize_t>(bytes) || close(fd) != 0) {
      std::fprintf(stderr, "create_floor: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
