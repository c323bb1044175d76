// Reads every file of every directory disk of an image the way the tool
// would without its cluster cache: each file's chain gathered whole cluster
// by whole cluster with run reads, 256 bytes a sector. On the deep image that is
// about 10 million sector reads through the reader and nothing else: the
// reader's share of that workload.
//
//   gather_chains IMAGE    prints the bytes gathered
#include <array>
#include <cstdint>
#include <cstdio>

#include "d88_image.h"
#include "directory_disk.h"
#include "input/image_input.h"

namespace {

using namespace tunerip::writer::directory_disk;

// The tool's transfer buffer: a file's gathered clusters stop at its end.
constexpr int kBufferSize = 327'680;

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: gather_chains IMAGE\n", stderr);
    return 1;
  }
  tunerip::D88Image image;
  if (!image.open(tunerip::open_image(argv[1]).source)) {
    std::fprintf(stderr, "gather_chains: cannot open %s\n", argv[1]);
    return 1;
  }
  static std::array<std::uint8_t, kBufferSize> buffer{};
  std::array<std::uint8_t, kFatSize> fat{};
  std::array<std::uint8_t, kDirectorySize> directory{};
  long long gathered = 0;
  image.set_sector_range(kFirstSector, kLastSector);
  for (int d = 0; d < image.disk_count(); ++d) {
    image.select_disk(d);
    image.read_sectors(kSystemTrack, kSystemCylinder, kSystemSide, kFatSector, kSizeCode,
                       fat.data(), kFatSize);
    image.read_sectors(kSystemTrack, kSystemCylinder, kSystemSide, kDirectoryFirstSector, kSizeCode,
                       directory.data(), kDirectorySize);
    for (int j = 0; j < kDirectorySize / kEntrySize && directory[j * kEntrySize] != kEndOfDirectory;
         ++j) {
      int k = directory[j * kEntrySize + kFirstClusterOffset];
      // Bounded by the buffer and the cluster count, whatever the table says.
      for (int pos = 0, steps = 0; pos < kBufferSize && steps < kClusterCount;
           pos += kClusterSize, ++steps) {
        const ClusterPlace p = cluster_place(k);
        gathered += image.read_sectors(p.track, p.c, p.h, p.r, kSizeCode, buffer.data() + pos,
                                       kClusterSize);
        if (fat[k] >= kLastClusterMark) break;
        k = fat[k];
      }
    }
  }
  std::printf("%lld\n", gathered);
  return 0;
}
