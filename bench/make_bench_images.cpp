// Writes the three benchmark images into a folder:
//
//   typical.d88  the sample image: disks A, B, C and D as a user has them.
//   wide.d88     64 directory disks, each with 127 files of 65,535 bytes
//                (every file of a disk shares one 33-cluster chain), names
//                unique across the image: about 530 MB of output.
//   deep.d88     64 directory disks, each with 127 files whose chains all
//                run through the same 150 clusters but whose headers give
//                64 bytes: about 10 million sector reads, little output.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "known_disks.h"

namespace {

namespace dd = tunerip::writer::directory_disk;
using tunerip::writer::Bytes;
using tunerip::writer::DiskSpec;
using tunerip::writer::FatFile;

constexpr int kDisks = 64;
constexpr int kFilesPerDisk = 127;
constexpr int kWideFileLength = 65'535;
constexpr int kDeepChainLength = 150;
constexpr int kDeepHeaderLength = 64;
// Clusters a file may use: neither the boot track's nor the system track's.
std::vector<int> free_clusters(std::size_t count) {
  std::vector<int> out;
  for (int k = dd::kFirstFreeCluster; out.size() < count; ++k) {
    if (k != dd::kSystemClusters[0] && k != dd::kSystemClusters[1]) out.push_back(k);
  }
  return out;
}

std::string file_name(char kind, int disk, int file) {
  char name[16];
  std::snprintf(name, sizeof name, "%c%02d%03d", kind, disk, file);
  return name;
}

// One disk of `kFilesPerDisk` files that all walk `chain`; only the first
// stores its contents, the others share them.
DiskSpec shared_chain_disk(char kind, int disk, const std::vector<int>& chain,
                           std::size_t data_length, std::optional<int> header_length,
                           std::uint8_t last_mark) {
  const auto seed = static_cast<std::uint32_t>(1000 + disk);
  std::vector<FatFile> files;
  files.reserve(kFilesPerDisk);
  for (int j = 0; j < kFilesPerDisk; ++j) {
    FatFile f{tunerip::writer::name_bytes(file_name(kind, disk, j)),
              {},
              header_length,
              chain,
              last_mark,
              j == 0};
    f.data = j == 0 ? tunerip::writer::pattern(seed, data_length) : Bytes(data_length);
    files.push_back(std::move(f));
  }
  DiskSpec d = tunerip::writer::fat_disk(files, seed);
  d.name = file_name(kind, disk, 0);
  return d;
}

tunerip::writer::Image wide_image() {
  const std::size_t gathered = dd::kFileHeaderSize + kWideFileLength;
  const std::size_t clusters = (gathered + dd::kClusterSize - 1) / dd::kClusterSize;
  const std::size_t in_last = gathered - (clusters - 1) * dd::kClusterSize;
  const auto last_mark = static_cast<std::uint8_t>(
      dd::kLastClusterMark + (in_last + dd::kSectorSize - 1) / dd::kSectorSize);
  const std::vector<int> chain = free_clusters(clusters);
  std::vector<DiskSpec> disks;
  disks.reserve(kDisks);
  for (int i = 0; i < kDisks; ++i)
    disks.push_back(shared_chain_disk('W', i, chain, kWideFileLength, {}, last_mark));
  return tunerip::writer::build(disks);
}

tunerip::writer::Image deep_image() {
  const std::vector<int> chain = free_clusters(kDeepChainLength);
  const std::size_t data_length = kDeepChainLength * dd::kClusterSize - dd::kFileHeaderSize;
  std::vector<DiskSpec> disks;
  disks.reserve(kDisks);
  for (int i = 0; i < kDisks; ++i) {
    disks.push_back(
        shared_chain_disk('X', i, chain, data_length, kDeepHeaderLength, dd::kFullLastCluster));
  }
  return tunerip::writer::build(disks);
}

bool write(const std::string& dir, const char* name, const tunerip::writer::Image& image) {
  const std::string path = dir + "/" + name;
  if (tunerip::writer::write_file(path, image.bytes)) return true;
  std::fprintf(stderr, "make_bench_images: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: make_bench_images FOLDER\n", stderr);
    return 1;
  }
  const std::string dir = argv[1];
  const bool ok = write(dir, "typical.d88", tunerip::writer::sample_image()) &&
                  write(dir, "wide.d88", wide_image()) && write(dir, "deep.d88", deep_image());
  return ok ? 0 : 1;
}
