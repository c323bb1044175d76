// The layout of disks C and D, the directory disks, for everything that
// builds or reads them besides the tool: the writer's disk builders, the
// tests, the fuzz seeds and the benchmark. The tool keeps a copy of its own
// (tool/directory_extract.cpp), so that a wrong value in either one shows
// up as a failing test instead of being shared by the tool and its tests.
#pragma once

#include <cstdint>

namespace tunerip::writer::directory_disk {

// 40 cylinders on 2 sides, each track 16 sectors of 256 bytes (size code 1)
// numbered 1 to 16.
inline constexpr int kTracks = 80;
inline constexpr int kSizeCode = 1;
inline constexpr int kSectorSize = 256;
inline constexpr int kFirstSector = 1;
inline constexpr int kLastSector = 16;

// The system track: cylinder 18, side 1. It holds the allocation table in
// sector 15 and the directory in sectors 1 to 8.
inline constexpr int kSystemCylinder = 18;
inline constexpr int kSystemSide = 1;
inline constexpr int kSystemTrack = 2 * kSystemCylinder + kSystemSide;
inline constexpr int kFatSector = 15;
inline constexpr int kFatSize = 256;
inline constexpr int kDirectoryFirstSector = 1;
inline constexpr int kDirectorySectors = 8;
inline constexpr int kDirectorySize = kDirectorySectors * kSectorSize;

// The directory: 128 entries of 16 bytes, the name in bytes 0..8
// (space-padded), the first cluster in byte 10. A first byte of 0xFF ends
// the directory; 0x00 is an empty entry.
inline constexpr int kEntrySize = 16;
inline constexpr int kEntryCount = kDirectorySize / kEntrySize;
inline constexpr int kNameLength = 9;
inline constexpr int kFirstClusterOffset = 10;
inline constexpr std::uint8_t kEndOfDirectory = 0xFF;
inline constexpr std::uint8_t kEmptyEntry = 0x00;

// Clusters of 8 sectors: cluster k lies on track k >> 1 (cylinder k >> 2,
// side (k >> 1) & 1), from sector 1 when k is even and from sector 9 when
// it is odd. Allocation-table byte k below 0xC0 is the file's next cluster;
// 0xC0 + s marks its last cluster with s sectors used (1 to 8).
inline constexpr int kClusterSectors = 8;
inline constexpr int kClusterSize = kClusterSectors * kSectorSize;
inline constexpr int kClusterCount = 256;
inline constexpr std::uint8_t kLastClusterMark = 0xC0;
inline constexpr std::uint8_t kFullLastCluster = kLastClusterMark + kClusterSectors;
// Clusters 0 and 1 are the boot track's; the system track's two are not
// free for files either.
inline constexpr int kFirstFreeCluster = 2;
inline constexpr int kSystemClusters[] = {2 * kSystemTrack, 2 * kSystemTrack + 1};

struct ClusterPlace {
  int track, c, h, r;
};
constexpr ClusterPlace cluster_place(int k) {
  return {k >> 1, k >> 2, (k >> 1) & 1,
          (k & 1) != 0 ? kFirstSector + kClusterSectors : kFirstSector};
}

// Each file's data starts with a 6-byte header whose bytes 2 and 3 are the
// length of the data after it, big-endian.
inline constexpr int kFileHeaderSize = 6;
inline constexpr int kLengthOffset = 2;

}  // namespace tunerip::writer::directory_disk
