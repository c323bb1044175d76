// What writing a directory disk's files straight from the image's sectors
// would cost, against writing them from one gathered piece each. A file of
// the wide workload is 65,535 bytes: 256 sectors of 256 bytes, which an
// image stores 272 bytes apart (each sector's data after its 16-byte
// header), so a write straight from the image is a gathered write of 256
// pieces. Made here over an image laid out so in memory, the files made in
// the current folder:
//
//   sector_slices MODE [FILES [SIZE]]
//
//   sectors   one writev a file of its sectors where the image holds them
//             (in calls of at most IOV_MAX pieces)
//   gathered  the sectors copied into one piece, then one write: the
//             cluster cache when no other file shares a file's clusters
//   shared    one write from a piece gathered once: the cluster cache when
//             the files share their clusters, as wide's do
//
// Prints the milliseconds the files took, from the first create to the
// last close. FILES defaults to 8,128 and SIZE to 65,535: the wide
// workload's files. POSIX only, as is the rest of the benchmark.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSectorSize = 256;
constexpr int kSectorHeaderSize = 16;
constexpr int kStride = kSectorSize + kSectorHeaderSize;

enum class Mode { kSectors, kGathered, kShared };

bool write_all(int fd, std::vector<iovec>& pieces) {
  for (std::size_t from = 0; from < pieces.size();) {
    const int count = static_cast<int>(std::min<std::size_t>(pieces.size() - from, IOV_MAX));
    std::size_t want = 0;
    for (int i = 0; i < count; ++i) want += pieces[from + static_cast<std::size_t>(i)].iov_len;
    if (writev(fd, pieces.data() + from, count) != static_cast<ssize_t>(want)) return false;
    from += static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string mode_name = argc > 1 ? argv[1] : "";
  Mode mode = Mode::kSectors;
  if (mode_name == "gathered") {
    mode = Mode::kGathered;
  } else if (mode_name == "shared") {
    mode = Mode::kShared;
  } else if (mode_name != "sectors") {
    std::fputs("usage: sector_slices sectors|gathered|shared [FILES [SIZE]]\n", stderr);
    return 2;
  }
  const int files = argc > 2 ? std::atoi(argv[2]) : 8'128;
  const int size = argc > 3 ? std::atoi(argv[3]) : 65'535;
  const int sectors = (size + kSectorSize - 1) / kSectorSize;

  std::vector<unsigned char> image(static_cast<std::size_t>(sectors) * kStride);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 7);
  std::vector<unsigned char> piece(static_cast<std::size_t>(size));
  std::vector<iovec> pieces;
  const auto gather = [&] {
    for (int s = 0; s < sectors; ++s) {
      const int len = std::min(kSectorSize, size - s * kSectorSize);
      std::memcpy(piece.data() + s * kSectorSize, image.data() + s * kStride + kSectorHeaderSize,
                  static_cast<std::size_t>(len));
    }
  };
  if (mode == Mode::kShared) gather();

  const auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < files; ++f) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05d", f);
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return 1;
    pieces.clear();
    if (mode == Mode::kSectors) {
      for (int s = 0; s < sectors; ++s) {
        const int len = std::min(kSectorSize, size - s * kSectorSize);
        pieces.push_back(
            {image.data() + s * kStride + kSectorHeaderSize, static_cast<std::size_t>(len)});
      }
    } else {
      if (mode == Mode::kGathered) gather();
      pieces.push_back({piece.data(), piece.size()});
    }
    if (!write_all(fd, pieces) || close(fd) != 0) return 1;
  }
  const auto end = std::chrono::steady_clock::now();
  std::printf("%.1f\n", std::chrono::duration<double, std::milli>(end - start).count());
  return 0;
}
