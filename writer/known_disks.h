// Builders for the four disks the tool knows, on top of the D88 writer.
// They place files where a real disk keeps them, and are the one source of
// these layouts for the tests, the sample image, the fuzz seeds and the
// benchmark.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "d88_writer.h"
#include "directory_disk.h"

namespace tunerip::writer {

// Deterministic bytes, different for every seed: filler that a test can
// tell apart from zeros and from any other sector.
Bytes pattern(std::uint32_t seed, std::size_t length);

// --- Disks A and B -------------------------------------------------------
// 40 cylinders on 2 sides. Track 0 holds 16 sectors of 256 bytes, the
// 15th carrying the disk's letter at byte 9; every other track holds 5
// sectors of 1,024 bytes numbered 1 to 5.
inline constexpr int kFixedDiskTracks = 80;

DiskSpec fixed_disk(char marker, std::uint32_t seed);

// Stores `bytes` into consecutive sectors from (track, c, h, r) on, size
// code n, moving to the next track after sector `last` and continuing at
// `first`, the way a run read steps.
void store_run(DiskSpec& disk, int track, int c, int h, int r, int n, int first, int last,
               const Bytes& bytes);

struct DiskAFiles {
  Bytes prog;    // 4,864 bytes
  Bytes fmdrv;   // 4,096 bytes, stored after a 2-byte prefix
  Bytes fmdrv2;  // 2,650 bytes, stored after a 6-byte prefix
};
struct DiskBFiles {
  Bytes adpcm;   // 69,632 bytes
  Bytes mopen;   // 5,120 bytes
  Bytes mopen2;  // 3,072 bytes
  Bytes mend;    // 1,022 bytes each, after a 2-byte prefix
  Bytes mend2;
  Bytes mbade;
};

// Files of the right sizes with contents drawn from `seed`.
DiskAFiles sample_disk_a_files(std::uint32_t seed);
DiskBFiles sample_disk_b_files(std::uint32_t seed);

DiskSpec disk_a(const DiskAFiles& files, std::uint32_t seed);
DiskSpec disk_b(const DiskBFiles& files, std::uint32_t seed);

// --- Disks C and D -------------------------------------------------------
// Laid out as directory_disk.h says.

struct FatFile {
  Bytes name;                             // up to 9 bytes, stored space-padded
  Bytes data;                             // the file's contents after its 6-byte header
  std::optional<int> header_length;       // default: data.size()
  std::vector<int> clusters;              // default: the next free clusters
  std::optional<std::uint8_t> last_mark;  // default: 0xC0 + sectors used, 0xC1..0xC8
  bool store_data = true;                 // false: only the table links and the header
};

struct FatDiskOptions {
  std::optional<std::uint8_t> fat0;  // allocation-table byte 0
  bool end_mark = true;              // 0xFF in the entry after the last file
};

Bytes name_bytes(const std::string& name);
DiskSpec fat_disk(const std::vector<FatFile>& files, std::uint32_t seed,
                  const FatDiskOptions& options = {});

// Sample files of several clusters with every kind of last cluster.
std::vector<FatFile> sample_fat_files(char disk, std::uint32_t seed);

// The sample image: disks A, B, C and D in that order, as specs and built.
std::vector<DiskSpec> sample_disks();
Image sample_image();

}  // namespace tunerip::writer
