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
#include <span>
#include <string>
#include <vector>

#include "disks/disk_code.h"
#include "output/image_output.h"
#include "report/crc32.h"

namespace tunerip {
namespace {

// The layout as the tool knows it. The tests, fuzz seeds and benchmark
// build their disks from a copy of their own (writer/directory_disk.h):
// kept apart on purpose, so that the tests stay an independent check of
// these values instead of sharing a mistake with them.
constexpr int kSizeCode = 1;
constexpr int kSectorSize = sector_length(kSizeCode);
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
// shown and the name created both come from it (output/image_output.h).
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
// (it was recorded in `record` the first time, with the bytes it gave).
// With `each` (--salvage) every sector is read all the same, each missing
// byte a zero, and the count is still that of the bytes before the first
// one missing.
int read_on_track(D88Image& image, int track, int c, int h, int r, std::uint8_t* dest, int len,
                  ReadRecord& record, bool each = false) {
  int arrived = each ? image.read_each_sector(track, c, h, r, kSizeCode, dest, len, &record)
                     : image.read_sectors(track, c, h, r, kSizeCode, dest, len, &record);
  if (arrived < len) {
    arrived += image.read_sector(track, c, h, r + arrived / kSectorSize, kSizeCode, dest + arrived,
                                 std::min(kSectorSize, len - arrived));
  }
  return arrived;
}

// Reads `len` bytes of cluster k from its first sector on, as
// read_on_track() reads them. A cluster never leaves its track.
int read_cluster(D88Image& image, int k, std::uint8_t* dest, int len, ReadRecord& record,
                 bool each) {
  const int first = (k & 1) != 0 ? kClusterSectors + 1 : 1;
  return read_on_track(image, k >> 1, k >> 2, (k >> 1) & 1, first, dest, len, record, each);
}

// A file's clusters lie one after the other in slots of 2,048 bytes, one
// for each cluster of its chain, as many as the transfer buffer holds: the
// slots are the transfer buffer as the tool once filled it, a cluster's
// bytes copied to the start of its slot and zeros after them, and the
// file's bytes are written from the clusters as read, slice by slice.
constexpr int kSlots = kTransferBufferSize / kClusterSize;
// The length in the header is 16 bits: every file lies within the slots.
constexpr int kMaxFileEnd = kHeaderSize + 0xFFFF;
static_assert(kMaxFileEnd <= kTransferBufferSize);
// The slots a file's header and data can reach.
constexpr int kFileSlots = (kMaxFileEnd + kClusterSize - 1) / kClusterSize;

// The sanitizer and fuzz builds write each file's slices and also fill the
// transfer buffer as the tool once did, and stop at once where the two
// differ (TUNERIP_CHECK_SLICES): the tests and the fuzzer check the slices
// on every image they run.
constexpr bool kCheckSlices = TUNERIP_CHECK_SLICES != 0;

// Each cluster as a full read of it leaves its 2,048 bytes, read at most
// once per disk. Directories whose chains share clusters, or loop back,
// would otherwise read the same sectors once for every file: up to 128
// files of 160 clusters, each sector a search of its track. The bytes are
// the same either way; the image is not written during the run.
class ClusterCache {
 public:
  // With `every` (a trace), each cluster's read records every sector it
  // visits, else only the flagged ones; with `each` (--salvage), each
  // cluster is read sector by sector.
  ClusterCache(D88Image& image, bool every, bool each) : image_(image), each_(each) {
    arrived_.fill(kNotRead);
    record_.every = every;
    // A byte no read put there is never written out: where a slice reached
    // past a cluster's bytes, the check finds these in place of the zeros.
    if (kCheckSlices) bytes_.fill(kNeverRead);
  }

  // The bytes a run read of cluster k leaves, read on the first call: the
  // read stops at the first short sector, whose bytes that did arrive are
  // still stored. With --salvage, all 2,048, zeros where sectors are
  // missing or short.
  std::span<const std::uint8_t> bytes(int k) {
    if (arrived_[k] == kNotRead) read(k);
    return {bytes_.data() + k * kClusterSize, static_cast<std::size_t>(arrived_[k])};
  }

  // Where cluster k's bytes are kept, bytes() having read it: they stay
  // until the cache goes, after the disk's last file.
  const std::uint8_t* held(int k) const { return bytes_.data() + k * kClusterSize; }

  // How many of cluster k's bytes come before the first that no sector
  // gave, once bytes() has read it: the size of bytes() but with
  // --salvage.
  int sound(int k) const { return sound_[k]; }

  // The CRC-32 of cluster k's 2,048 bytes, read in full: taken once per
  // disk, for the chains that share it.
  std::uint32_t crc(int k) {
    if (!crc_known_[k]) {
      crcs_[k] = crc32_of({bytes_.data() + k * kClusterSize, std::size_t{kClusterSize}});
      crc_known_[k] = true;
    }
    return crcs_[k];
  }

  // Whether any cluster read so far holds a flagged sector.
  bool any_flagged() const { return any_flagged_; }

  // The sectors the read of cluster k visited (in the cheap form, the
  // flagged ones alone), in the order read, each placed from the start of
  // the cluster; none for a cluster bytes() has not read.
  std::span<const SectorVisit> visits(int k) const {
    return std::span<const SectorVisit>(record_.visits)
        .subspan(static_cast<std::size_t>(visits_from_[k]),
                 static_cast<std::size_t>(visits_to_[k] - visits_from_[k]));
  }

 private:
  static constexpr int kNotRead = -1;
  static constexpr std::uint8_t kNeverRead = 0xA5;
  // The first read of cluster k, out of the way of the many calls that
  // find it read.
  void read(int k);

  D88Image& image_;
  // Left uninitialised: only bytes a read has put there are written out, and
  // zeroing half a megabyte for every directory disk is a good part of a
  // run over a typical image (bench/README.md).
  std::array<std::uint8_t, kClusterCount * kClusterSize> bytes_;
  std::array<int, kClusterCount> arrived_{};
  std::array<int, kClusterCount> sound_{};
  // The visits of each cluster read: [visits_from_[k], visits_to_[k]) of
  // the record, in the order read, each placed from the start of its
  // cluster. Apart from arrived_, which every read looks at.
  ReadRecord record_;
  bool any_flagged_ = false;
  bool each_;
  std::array<int, kClusterCount> visits_from_{};
  std::array<int, kClusterCount> visits_to_{};
  // Each cluster's CRC, where crc() took it.
  std::array<std::uint32_t, kClusterCount> crcs_;
  std::bitset<kClusterCount> crc_known_;
};

void ClusterCache::read(int k) {
  visits_from_[k] = static_cast<int>(record_.visits.size());
  sound_[k] =
      read_cluster(image_, k, bytes_.data() + k * kClusterSize, kClusterSize, record_, each_);
  arrived_[k] = each_ ? kClusterSize : sound_[k];
  visits_to_[k] = static_cast<int>(record_.visits.size());
  const std::span<const SectorVisit> read = visits(k);
  any_flagged_ = any_flagged_ || std::any_of(read.begin(), read.end(), is_flagged);
}

// What a file's chain puts in its slots: cluster slot i holds the first
// `copied[i]` bytes of cluster `clusters[i]` from a read that asked for
// `asked[i]`, the first `sound[i]` of them before any byte no sector gave
// (as many as copied but with --salvage), for the first `slots` slots; the
// chain's reads end at byte `end`. `cut` tells that the chain met an
// allocation-table entry that was not read.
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
  std::array<int, kSlots> sound;
  std::array<std::uint8_t, kSlots> clusters;

  // The flagged sectors of the buffer's first `len` bytes that the reads
  // were asked for, placed as in the buffer.
  std::vector<SectorVisit> flagged_sectors(const ClusterCache& cache, int len) const {
    std::vector<SectorVisit> out;
    if (!cache.any_flagged()) return out;
    for (int i = 0; i < slots && i * kClusterSize < len; ++i) {
      const int slot_start = i * kClusterSize;
      const int asked_end = std::min(asked[i], len - slot_start);
      for (const SectorVisit& sector : cache.visits(clusters[i])) {
        if (sector.offset >= asked_end) break;
        if (!is_flagged(sector)) continue;
        out.push_back(sector);
        out.back().offset += slot_start;
      }
    }
    return out;
  }

  // The chain is known to its end, and every byte before `len` was asked
  // of a read that delivered all it was asked: the file's data is whole.
  bool whole(int len) const {
    if (cut || end < len) return false;
    for (int i = 0; i < slots && i * kClusterSize < len; ++i) {
      if (sound[i] < asked[i]) return false;
    }
    return true;
  }
};

// The allocation table as the walks use it: each entry that was read, and
// kUnreadEntry, above every mark of a last cluster, for those that were
// not, so that the walk meets both with one test.
constexpr int kUnreadEntry = 0x100;
using Links = std::array<std::uint16_t, kClusterCount>;

Links links_of(std::span<const std::uint8_t, kFatSize> fat, int fat_entries) {
  Links links;
  for (int k = 0; k < kClusterCount; ++k) {
    links[k] = static_cast<std::uint16_t>(k < fat_entries ? fat[k] : kUnreadEntry);
  }
  return links;
}

// Walks a file's chain into its slots. The walk ends at the end of its
// chain, at the last slot, or at a cluster it has already been through (a
// looping chain). Short or missing clusters still take their 2,048 bytes.
// A cluster whose entry was not read ends the walk too, read whole: it is
// the file's, but what follows it is not known. A read of nothing reads
// nothing.
Gathered walk_chain(ClusterCache& clusters, const Links& links, int first_cluster) {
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
    g.copied[slot] = len > 0 ? std::min(len, static_cast<int>(clusters.bytes(k).size())) : 0;
    g.sound[slot] = len > 0 ? std::min(len, clusters.sound(k)) : 0;
    g.end = slot * kClusterSize + len;
    if (last) {
      g.cut = next == kUnreadEntry;
      break;
    }
    k = next;
  }
  return g;
}

// Calls `piece(data, len)` for each piece of bytes [from, to) of a file's
// slots in order: a slot's bytes of its cluster, then its zeros (data
// null), up to `to`. The walk has read every cluster of the file's slots.
template <typename Piece>
void for_each_piece(const ClusterCache& clusters, const Gathered& g, int from, int to,
                    Piece piece) {
  int pos = from;
  for (int slot = from / kClusterSize; pos < to; ++slot) {
    const int start = slot * kClusterSize;
    const int copied_end = start + (slot < g.slots ? g.copied[slot] : 0);
    if (pos < copied_end) {
      const int end = std::min(to, copied_end);
      piece(clusters.held(g.clusters[slot]) + (pos - start), end - pos);
      pos = end;
    }
    const int zeros_end = std::min(to, start + kClusterSize);
    if (pos < zeros_end) {
      piece(nullptr, zeros_end - pos);
      pos = zeros_end;
    }
  }
}

// Bytes [from, to) of a file's slots as slices. They point into the
// cluster cache, which holds them until the disk's last file is written. A
// piece that goes on where the slice before it ends is one slice with it:
// a run of zeros into the next slot, or the next cluster of the cache
// after a whole one (a chain of consecutive clusters is one slice).
class SlotSlices {
 public:
  SlotSlices(const ClusterCache& clusters, const Gathered& g, int from, int to) {
    for_each_piece(clusters, g, from, to, [this](const std::uint8_t* data, int len) {
      if (data != nullptr) {
        add_bytes(data, len);
      } else {
        add_zeros(len);
      }
    });
  }

  std::span<const platform::ByteSlice> slices() const {
    return std::span<const platform::ByteSlice>(slices_).first(count_);
  }

 private:
  void add_bytes(const std::uint8_t* data, int len) {
    if (count_ > 0) {
      platform::ByteSlice& last = slices_[count_ - 1];
      if (last.data != nullptr && last.data + last.size == data) {
        last.size += static_cast<std::size_t>(len);
        return;
      }
    }
    slices_[count_++] = platform::ByteSlice{data, static_cast<std::size_t>(len)};
  }
  void add_zeros(int len) {
    if (count_ > 0 && slices_[count_ - 1].data == nullptr) {
      slices_[count_ - 1].size += static_cast<std::size_t>(len);
    } else {
      slices_[count_++] = platform::ByteSlice{nullptr, static_cast<std::size_t>(len)};
    }
  }

  // A slice of cluster bytes and one of zeros for each slot, at most.
  std::array<platform::ByteSlice, 2 * kFileSlots> slices_;
  std::size_t count_ = 0;
};

// Byte `pos` of a file's slots.
std::uint8_t slot_byte(ClusterCache& clusters, const Gathered& g, int pos) {
  const int slot = pos / kClusterSize;
  const int at = pos - slot * kClusterSize;
  if (slot >= g.slots || at >= g.copied[slot]) return 0;
  return clusters.bytes(g.clusters[slot])[static_cast<std::size_t>(at)];
}

// The transfer buffer filled as the tool once wrote each file from it, for
// kCheckSlices alone: each slot of the file's chain read from the image
// again, straight into the buffer, `asked` bytes of its cluster (none for
// a last cluster of no sectors), and every byte the read did not put there
// zero. Nothing here comes from the cluster cache, so the check also
// stands for the cache's reads. Only the slots of the header and the data
// are read.
class BufferGathering {
 public:
  BufferGathering(std::span<std::uint8_t, kTransferBufferSize> transfer, D88Image& image, bool each)
      : transfer_(transfer), image_(image), each_(each) {}

  // The file's header and data as the buffer holds them once its chain
  // `g` is read in: its size as its header gives it, and its bytes after
  // the header.
  std::span<const std::uint8_t> file(const Gathered& g) {
    fill_slots(g, 0, kHeaderSize);
    const int size = transfer_[kLengthOffset] * 256 + transfer_[kLengthOffset + 1];
    // The header's slot is in already.
    fill_slots(g, kClusterSize, kHeaderSize + size);
    return transfer_.subspan(kHeaderSize, static_cast<std::size_t>(size));
  }

 private:
  void fill_slots(const Gathered& g, int from, int to) {
    for (int slot = from / kClusterSize; slot * kClusterSize < to; ++slot) {
      std::uint8_t* dest = transfer_.data() + slot * kClusterSize;
      std::memset(dest, 0, kClusterSize);
      if (slot >= g.slots || g.asked[slot] <= 0) continue;
      ReadRecord record;
      read_cluster(image_, g.clusters[slot], dest, g.asked[slot], record, each_);
    }
  }

  std::span<std::uint8_t, kTransferBufferSize> transfer_;
  D88Image& image_;
  bool each_;
};

// Stops the run where a file's slices are not the bytes the transfer
// buffer holds for it.
void check_slices(BufferGathering& buffer, const Gathered& g, int size,
                  std::span<const platform::ByteSlice> slices) {
  const std::span<const std::uint8_t> expected = buffer.file(g);
  bool same = expected.size() == static_cast<std::size_t>(size);
  std::size_t at = 0;
  for (const platform::ByteSlice& slice : slices) {
    if (!same || at + slice.size > expected.size()) {
      same = false;
      break;
    }
    for (std::size_t i = 0; i < slice.size && same; ++i) {
      same = expected[at + i] == (slice.data != nullptr ? slice.data[i] : 0);
    }
    at += slice.size;
  }
  if (same && at == expected.size()) return;
  std::fputs("tunerip: a file's slices differ from the transfer buffer\n", stderr);
  std::abort();
}

// The CRC-32 of a file's `size` bytes of data, after its header in its
// slots: a slot that holds a whole cluster as read is taken by that
// cluster's CRC, the rest byte by byte.
std::uint32_t data_crc(ClusterCache& clusters, const Gathered& gathered, int size) {
  static constexpr std::array<std::uint8_t, kClusterSize> kZeros{};
  Crc32 crc;
  const int end = kHeaderSize + size;
  for (int pos = kHeaderSize; pos < end;) {
    const int slot = pos / kClusterSize;
    const int slot_end = std::min((slot + 1) * kClusterSize, end);
    if (pos == slot * kClusterSize && slot_end - pos == kClusterSize && slot < gathered.slots &&
        gathered.copied[slot] == kClusterSize) {
      crc.append(clusters.crc(gathered.clusters[slot]), kClusterSize);
    } else {
      for_each_piece(clusters, gathered, pos, slot_end, [&](const std::uint8_t* data, int len) {
        crc.update(data != nullptr ? data : kZeros.data(), static_cast<std::size_t>(len));
      });
    }
    pos = slot_end;
  }
  return crc.value();
}

// What a directory file's line tells beyond its name: the CRC of its
// data and its trace from the reports of its clusters' reads, slot i
// holding bytes i * 2,048 on of its header and data. Out of the way of the
// gathering's loop.
class DirectoryFacts final : public FileFacts {
 public:
  DirectoryFacts(ClusterCache& clusters, const Gathered& gathered, int size)
      : clusters_(clusters), gathered_(gathered), size_(size) {}

  std::uint32_t crc32() const override { return data_crc(clusters_, gathered_, size_); }
  void trace(FileTrace& trace) const override {
    trace.begin(size_, kHeaderSize);
    for (int i = 0; i < gathered_.slots && i * kClusterSize < kHeaderSize + size_; ++i) {
      trace.add_read(clusters_.visits(gathered_.clusters[i]), i * kClusterSize - kHeaderSize,
                     gathered_.asked[i]);
    }
    trace.finish();
  }

 private:
  ClusterCache& clusters_;
  const Gathered& gathered_;
  int size_;
};

}  // namespace

DirectoryDisk read_directory_disk(ImageRun& state) {
  D88Image& image = state.work.image;
  image.set_sector_range(kFirstSector, kLastSector);
  // What the reads do not reach is zeros, never the previous disk's table
  // and directory: a directory entry that cannot be read is an empty one.
  state.work.fat_buffer.fill(0);
  state.work.directory_buffer.fill(0);
  DirectoryDisk disk;
  disk.fat_entries = read_on_track(image, kSystemTrack, kSystemCylinder, kSystemSide, kFatSector,
                                   state.work.fat_buffer.data(), kFatSize, disk.record);
  const int directory =
      read_on_track(image, kSystemTrack, kSystemCylinder, kSystemSide, kDirectoryFirstSector,
                    state.work.directory_buffer.data(), kDirectorySize, disk.record);
  disk.ours =
      state.work.fat_buffer[0] != kForeignFatMark || (state.work.directory_buffer[0] & 1) == 0;
  disk.whole = disk.fat_entries == kFatSize && directory == kDirectorySize &&
               std::none_of(disk.record.visits.begin(), disk.record.visits.end(), is_flagged);
  // An entry that was not read in full is empty, like those after it:
  // the bytes of it that arrived are no file's name and cluster.
  const int whole_entries = directory / kEntrySize * kEntrySize;
  std::fill(state.work.directory_buffer.begin() + whole_entries, state.work.directory_buffer.end(),
            std::uint8_t{0});
  return disk;
}

DiskFailure extract_directory_files(ImageRun& state, const DirectoryDisk& disk) {
  const auto clusters = std::make_unique<ClusterCache>(
      state.work.image, state.report.traces_reads(), state.work.salvage);
  BufferGathering buffer(state.work.transfer_buffer, state.work.image, state.work.salvage);
  const Links links = links_of(state.work.fat_buffer, disk.fat_entries);
  for (int j = 0; j < kEntryCount; ++j) {
    const std::uint8_t* entry = state.work.directory_buffer.data() + j * kEntrySize;
    if (entry[0] == kEndOfDirectory) break;
    if (entry[0] == kEmptyEntry) continue;

    const std::string name = entry_name(entry);
    const Gathered gathered = walk_chain(*clusters, links, entry[kFirstClusterOffset]);
    if (state.work.image.read_failed()) return DiskFailure::kImageRead;
    // A header that was not read is zeros, so a chain that reads nothing
    // gives an empty file.
    const int size = slot_byte(*clusters, gathered, kLengthOffset) * 256 +
                     slot_byte(*clusters, gathered, kLengthOffset + 1);
    const SlotSlices bytes(*clusters, gathered, kHeaderSize, kHeaderSize + size);
    if (kCheckSlices) check_slices(buffer, gathered, size, bytes.slices());
    // Only the flagged sectors of the header and the data count: a chain
    // may go on past what its header says the file holds.
    const std::vector<SectorVisit> flagged =
        gathered.flagged_sectors(*clusters, kHeaderSize + size);
    const bool whole = gathered.whole(kHeaderSize + size) && flagged.empty();

    const DiskFailure failure = write_file(state,
                                           CutFile{.stored = name,
                                                   .slices = bytes.slices(),
                                                   .size = size,
                                                   .whole = whole,
                                                   .visits = flagged,
                                                   .line = ProgressLine::kAfterCreate},
                                           DirectoryFacts(*clusters, gathered, size));
    if (failure != DiskFailure::kNone) return failure;
  }
  return DiskFailure::kNone;
}

}  // namespace tunerip
