// Disks C and D carry a small file system on 16 sectors of 256 bytes
// (size code 1) per track:
//
//   allocation table  256 bytes, sector (C 18, H 1, R 15) of track 37. Byte k
//                     describes cluster k: below 0xC0 the file's next
//                     cluster; 0xC0 and above marks the file's last
//                     cluster, the low bits giving its sectors.
//   directory         sectors 1 to 8 of track 37: 128 entries of 16 bytes,
//                     the name in bytes 0..8 (space-padded), the first
//                     cluster in byte 10. A first byte of 0xFF ends the
//                     directory; 0x00 is an empty entry.
//   clusters          8 sectors, 2,048 bytes: cluster k is on track k >> 1
//                     (cylinder k >> 2, side (k >> 1) & 1) from sector 1
//                     when k is even and from sector 9 when k is odd.
//   file data         a 6-byte header whose bytes 2..3 are the length of
//                     the data after it, big-endian.
#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "extract.h"
#include "messages.h"
#include "names.h"
#include "output_file.h"

namespace tunerip {
namespace {

// The layout as the tool knows it. The tests, fuzz seeds and benchmark
// build their disks from a copy of their own (writer/directory_disk.h):
// kept apart on purpose, so that the tests stay an independent check of
// these values instead of sharing a mistake with them.
constexpr int kSectorSize = 256;
constexpr int kSizeCode = 1;
constexpr int kFirstSector = 1;
constexpr int kLastSector = 16;

constexpr int kSystemTrack = 37;
constexpr int kSystemCylinder = 18;
constexpr int kSystemSide = 1;
static_assert(kSystemTrack == 2 * kSystemCylinder + kSystemSide);
constexpr int kFatSector = 15;
constexpr int kDirectoryFirstSector = 1;

// A disk with this first table byte and an odd first directory byte is
// not one of ours.
constexpr std::uint8_t kForeignFatMark = 0xE9;

constexpr int kEntrySize = 16;
constexpr int kEntryCount = kDirectorySize / kEntrySize;
constexpr int kNameLength = 9;
constexpr int kFirstClusterOffset = 10;
constexpr std::uint8_t kEndOfDirectory = 0xFF;
constexpr std::uint8_t kEmptyEntry = 0x00;

constexpr int kClusterSectors = 8;
constexpr int kClusterSize = kClusterSectors * kSectorSize;
constexpr int kClusterCount = 256;
constexpr std::uint8_t kLastClusterMark = 0xC0;
// 0xC1..0xC8 give 1 to 8 sectors in the last cluster. The low three bits
// alone would read nothing for a full last cluster.
constexpr std::uint8_t kFullLastCluster = 0xC8;

constexpr int kHeaderSize = 6;
constexpr int kLengthOffset = 2;

// The name runs up to the first space or NUL, kept as stored: the name
// shown and the name created both come from it (output_file.h).
std::string entry_name(const std::uint8_t* entry) {
  std::string name;
  for (int i = 0; i < kNameLength && entry[i] != ' ' && entry[i] != '\0'; ++i) {
    name.push_back(static_cast<char>(entry[i]));
  }
  return name;
}

int last_cluster_sectors(std::uint8_t mark) {
  return mark == kFullLastCluster ? kClusterSectors : mark & 7;
}

// Reads `len` bytes of consecutive sectors from (track, c, h, r) on, all on
// that track, into `dest`; returns the bytes that arrived. The run read
// counts whole sectors only and stops at the first short one, whose bytes
// that did arrive are in `dest`: that sector is read again for their count
// (it was recorded in `flagged` the first time).
int read_on_track(D88Image& image, int track, int c, int h, int r, std::uint8_t* dest, int len,
                  FlaggedSectors& flagged) {
  int arrived = image.read_sectors(track, c, h, r, kSizeCode, dest, len, &flagged);
  if (arrived < len) {
    arrived += image.read_sector(track, c, h, r + arrived / kSectorSize, kSizeCode, dest + arrived,
                                 std::min(kSectorSize, len - arrived));
  }
  return arrived;
}

// Each cluster as a full read of it leaves its 2,048 bytes, read at most
// once per disk. Directories whose chains share clusters, or loop back,
// would otherwise read the same sectors once for every file: up to 128
// files of 160 clusters, each sector a search of its track. The bytes are
// the same either way; the image is not written during the run.
class ClusterCache {
 public:
  explicit ClusterCache(D88Image& image) : image_(image) { arrived_.fill(kNotRead); }

  // Puts what a run read of `len` bytes of cluster k leaves into cluster
  // slot `slot` of the transfer buffer: a read stops at the first short
  // sector, whose bytes that did arrive are still stored, so it leaves
  // min(len, arrived) bytes, `len` a multiple of the sector size. Returns
  // that count.
  int copy(int k, std::uint8_t* transfer, int slot, int len) {
    if (len <= 0) return 0;
    std::uint8_t* bytes = bytes_.data() + k * kClusterSize;
    if (arrived_[k] == kNotRead) {
      // A cluster never leaves its track.
      const int first = (k & 1) != 0 ? kClusterSectors + 1 : 1;
      flagged_from_[k] = static_cast<int>(flagged_.size());
      arrived_[k] =
          read_on_track(image_, k >> 1, k >> 2, (k >> 1) & 1, first, bytes, kClusterSize, flagged_);
      flagged_to_[k] = static_cast<int>(flagged_.size());
    }
    const int count = std::min(len, arrived_[k]);
    // Files whose chains share clusters find them in place already when the
    // file before went the same way: those bytes need not be copied again.
    // Against copying every time (2026-12-24, bench/README.md): the deep
    // workload runs 74% fewer instructions, in 1.1 times its create floor
    // instead of 1.5, the wide one 57% fewer; a typical image 0.05% more.
    Held& held = held_[slot];
    if (held.cluster == k && count <= held.bytes) return count;
    std::memcpy(transfer + slot * kClusterSize, bytes, static_cast<std::size_t>(count));
    held = Held{k, count};
    return count;
  }

  // Whether any cluster read so far holds a flagged sector.
  bool any_flagged() const { return !flagged_.empty(); }

  // Adds to `out` the flagged sectors of cluster k, which copy() has read,
  // that lie before byte `len` of it, placed as in cluster slot `slot`.
  void flagged_sectors(int k, int slot, int len, FlaggedSectors& out) const {
    for (int i = flagged_from_[k]; i < flagged_to_[k]; ++i) {
      const FlaggedSector& sector = flagged_[static_cast<std::size_t>(i)];
      if (sector.offset >= len) break;
      out.push_back(FlaggedSector{sector.id, sector.status, slot * kClusterSize + sector.offset});
    }
  }

  // The bytes of cluster slot `slot` from `offset` on were overwritten.
  void overwritten(int slot, int offset) {
    held_[slot].bytes = std::min(held_[slot].bytes, offset);
  }

 private:
  static constexpr int kNotRead = -1;
  D88Image& image_;
  // Left uninitialised: only bytes a read has put there are copied out, and
  // zeroing half a megabyte for every directory disk is a good part of a
  // run over a typical image (bench/README.md).
  std::array<std::uint8_t, kClusterCount * kClusterSize> bytes_;
  std::array<int, kClusterCount> arrived_{};
  // The flagged sectors of each cluster read: [flagged_from_[k],
  // flagged_to_[k]) of flagged_, in the order read, each placed from the
  // start of its cluster. Apart from arrived_, which every copy looks at.
  FlaggedSectors flagged_;
  std::array<int, kClusterCount> flagged_from_{};
  std::array<int, kClusterCount> flagged_to_{};
  // What each cluster slot of the transfer buffer holds: the first `bytes`
  // bytes of cluster `cluster` of this disk. Only this disk's gathering
  // writes the buffer while the cache lives.
  struct Held {
    int cluster = kNotRead;
    int bytes = 0;
  };
  std::array<Held, kTransferBufferSize / kClusterSize> held_{};
};

constexpr int kSlots = kTransferBufferSize / kClusterSize;

// What a file's gathering put into the transfer buffer: cluster slot i got
// `copied[i]` bytes of cluster `clusters[i]` from a read that asked for
// `asked[i]`, for the first `slots` slots; the chain's reads end at byte
// `end`. `cut` tells that the chain met an allocation-table entry that was
// not read.
//
// Only the first `slots` entries of the arrays are ever set or read: they
// are left uninitialised, so that no file pays for zeroing 1,440 bytes it
// does not use.
struct Gathered {
  int slots = 0;
  int end = 0;
  bool cut = false;
  std::array<int, kSlots> asked;
  std::array<int, kSlots> copied;
  std::array<std::uint8_t, kSlots> clusters;

  // The flagged sectors of the buffer's first `len` bytes that the reads
  // were asked for, placed as in the buffer.
  FlaggedSectors flagged_sectors(const ClusterCache& cache, int len) const {
    FlaggedSectors out;
    if (!cache.any_flagged()) return out;
    for (int i = 0; i < slots && i * kClusterSize < len; ++i) {
      cache.flagged_sectors(clusters[i], i, std::min(asked[i], len - i * kClusterSize), out);
    }
    return out;
  }

  // The chain is known to its end, and every byte before `len` was asked
  // of a read that delivered all it was asked: the file's data is whole.
  bool whole(int len) const {
    if (cut || end < len) return false;
    for (int i = 0; i < slots && i * kClusterSize < len; ++i) {
      if (copied[i] < asked[i]) return false;
    }
    return true;
  }
};

// The allocation table as the walks use it: each entry that was read, and
// kUnreadEntry, above every mark of a last cluster, for those that were
// not, so that the walk meets both with one test.
constexpr int kUnreadEntry = 0x100;
using Links = std::array<std::uint16_t, kClusterCount>;

Links links_of(const ImageRun& state, int fat_entries) {
  Links links;
  for (int k = 0; k < kClusterCount; ++k) {
    links[k] = static_cast<std::uint16_t>(k < fat_entries ? state.fat_buffer[k] : kUnreadEntry);
  }
  return links;
}

// Gathers a file's clusters at the start of the transfer buffer. The walk
// ends at the end of its chain, at the end of the buffer, or at a cluster
// it has already been through (a looping chain). Short or missing clusters
// still take their 2,048 bytes. A cluster whose entry was not read ends the
// walk too, read whole: it is the file's, but what follows it is not known.
Gathered gather_chain(Workspace& state, ClusterCache& clusters, const Links& links,
                      int first_cluster) {
  Gathered g;
  std::bitset<kClusterCount> seen;
  int k = first_cluster;
  while (!seen[k] && g.slots < kSlots) {
    seen[k] = true;
    const int next = links[k];
    const bool last = next >= kLastClusterMark;
    const int len = last && next != kUnreadEntry
                        ? last_cluster_sectors(static_cast<std::uint8_t>(next)) * kSectorSize
                        : kClusterSize;
    const int slot = g.slots++;
    g.asked[slot] = len;
    g.clusters[slot] = static_cast<std::uint8_t>(k);
    g.copied[slot] = clusters.copy(k, state.transfer_buffer.data(), slot, len);
    g.end = slot * kClusterSize + len;
    if (last) {
      g.cut = next == kUnreadEntry;
      break;
    }
    k = next;
  }
  return g;
}

// Zeros the bytes of [from, to) of the transfer buffer that the file's
// reads did not copy: they hold another file's bytes, or none.
void clear_uncopied(Workspace& state, ClusterCache& clusters, const Gathered& g, int from, int to) {
  for (int slot = from / kClusterSize; slot < kSlots && slot * kClusterSize < to; ++slot) {
    const int slot_start = slot * kClusterSize;
    const int copied_end = slot_start + (slot < g.slots ? g.copied[slot] : 0);
    const int begin = std::max(copied_end, from);
    const int end = std::min(slot_start + kClusterSize, to);
    if (begin >= end) continue;
    std::memset(state.transfer_buffer.data() + begin, 0, static_cast<std::size_t>(end - begin));
    clusters.overwritten(slot, begin - slot_start);
  }
}

}  // namespace

DirectoryDisk read_directory_disk(ImageRun& state) {
  D88Image& image = state.image;
  image.set_sector_range(kFirstSector, kLastSector);
  // What the reads do not reach is zeros, never the previous disk's table
  // and directory: a directory entry that cannot be read is an empty one.
  state.fat_buffer.fill(0);
  state.directory_buffer.fill(0);
  DirectoryDisk disk;
  disk.fat_entries = read_on_track(image, kSystemTrack, kSystemCylinder, kSystemSide, kFatSector,
                                   state.fat_buffer.data(), kFatSize, disk.flagged);
  const int directory =
      read_on_track(image, kSystemTrack, kSystemCylinder, kSystemSide, kDirectoryFirstSector,
                    state.directory_buffer.data(), kDirectorySize, disk.flagged);
  disk.ours = state.fat_buffer[0] != kForeignFatMark || (state.directory_buffer[0] & 1) == 0;
  disk.whole = disk.fat_entries == kFatSize && directory == kDirectorySize && disk.flagged.empty();
  // An entry that was not read in full is empty, like those after it:
  // the bytes of it that arrived are no file's name and cluster.
  const int whole_entries = directory / kEntrySize * kEntrySize;
  std::fill(state.directory_buffer.begin() + whole_entries, state.directory_buffer.end(),
            std::uint8_t{0});
  return disk;
}

DiskFailure extract_directory_files(ImageRun& state, const DirectoryDisk& disk) {
  const auto clusters = std::make_unique<ClusterCache>(state.image);
  const Links links = links_of(state, disk.fat_entries);
  for (int j = 0; j < kEntryCount; ++j) {
    const std::uint8_t* entry = state.directory_buffer.data() + j * kEntrySize;
    if (entry[0] == kEndOfDirectory) break;
    if (entry[0] == kEmptyEntry) continue;

    const std::string name = entry_name(entry);
    const Gathered gathered =
        gather_chain(state.work, *clusters, links, entry[kFirstClusterOffset]);
    if (state.image.read_failed()) return DiskFailure::kImageRead;
    // A header that was not read is zeros, so a chain that reads nothing
    // gives an empty file.
    clear_uncopied(state.work, *clusters, gathered, 0, kHeaderSize);
    const std::uint8_t* data = state.transfer_buffer.data();
    const int size = data[kLengthOffset] * 256 + data[kLengthOffset + 1];
    clear_uncopied(state.work, *clusters, gathered, kHeaderSize, kHeaderSize + size);
    // Only the flagged sectors of the header and the data count: a chain
    // may go on past what its header says the file holds.
    const FlaggedSectors flagged = gathered.flagged_sectors(*clusters, kHeaderSize + size);
    const bool whole = gathered.whole(kHeaderSize + size) && flagged.empty();

    // The progress line follows the create, so that a file that cannot be
    // created has none (a fixed file's line comes before its create; see
    // extract_fixed_file).
    const std::string shown = with_separators_replaced(name);
    const auto announce = [&] { print_directory_line(shown, size); };
    if (!state.output.write(name, shown, data + kHeaderSize, size, announce))
      return DiskFailure::kOutput;
    if (!whole) warn_partly_read(state, shown);
    note_flagged_sectors(state, flagged);
  }
  return DiskFailure::kNone;
}

}  // namespace tunerip
