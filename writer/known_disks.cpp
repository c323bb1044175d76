/*
 * Builds the specs of the four sample disks and the files on them, repeatably from a seed. Each
 * disk starts as uniform tracks full of seeded filler, and the files are then copied over it, so
 * what no file covers keeps recognisable bytes. Disks A and B put files at fixed places through
 * store_run(), while fat_disk() gives C and D cluster chains, an allocation table and a directory.
 * sample_disks() joins the four, and sample_image() passes them to build().
 */
#include "known_disks.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace tunerip::writer {
namespace {

namespace dd = directory_disk;

// Tracks 1 on of disks A and B: sectors 1 to 5 of 1,024 bytes, the range
// their runs are read in.
constexpr int kFixedSizeCode = 3;
constexpr int kFixedFirstSector = 1;
constexpr int kFixedLastSector = 5;
constexpr int kFixedSectorsPerTrack = kFixedLastSector - kFixedFirstSector + 1;
// Track 0 of disks A and B is shaped like a directory disk's tracks.
constexpr int kMarkerSector = 15;
constexpr int kMarkerOffset = 9;

// Gives seed, track and sector number separate bit fields, so neighbouring sectors get different
// filler: seed 1, track 3, sector 5 gives 0x10305. Only the low 16 bits of `seed` survive the
// multiplication.
std::uint32_t sector_seed(std::uint32_t seed, int track, int r) {
  return seed * 0x10000u + static_cast<std::uint32_t>(track) * 0x100u +
         static_cast<std::uint32_t>(r);
}

// Replaces the contents of every sector but keeps their lengths, so it has to run before any file
// is stored.
void fill_patterns(DiskSpec& disk, std::uint32_t seed) {
  for (auto& [index, track] : disk.tracks) {
    for (SectorSpec& s : track.sectors)
      s.data = pattern(sector_seed(seed, index, s.id.r), s.data.size());
  }
}

Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Text that looks like what such disks hold: music macro language.
Bytes mml_text(std::uint32_t seed, std::size_t length) {
  static constexpr const char* kPhrases[] = {"T120 O4 L8 CDEFGAB>C<",
                                             "V12 @3 O5 L16 EEDDCC",
                                             "O3 L4 C.E8G>C<G E2R4",
                                             "@12 V10 L8 ABAGFEDC",
                                             "O4 L2 F+A>D<A",
                                             "T96 L16 CEGCEGCEG>C",
                                             "\r\n"};
  Bytes out;
  // The + 1 gives seed 0 a nonzero state; the shifts below could not leave zero.
  std::uint32_t x = seed * 2654435761u + 1;
  while (out.size() < length) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const char* p = kPhrases[x % std::size(kPhrases)];
    while (*p != '\0' && out.size() < length) out.push_back(static_cast<std::uint8_t>(*p++));
  }
  return out;
}

// A 4-bit ADPCM-like stream: a slow wave, two samples a byte.
Bytes wave(std::size_t length) {
  static constexpr std::uint8_t kSteps[] = {0x1, 0x2, 0x3, 0x2, 0x1, 0x0,
                                            0x9, 0xA, 0xB, 0xA, 0x9, 0x8};
  Bytes out(length);
  for (std::size_t i = 0; i < length; ++i) {
    // The earlier sample goes in the high nibble. Twelve steps at two a byte repeat every 6 bytes:
    // 12 32 10 9A BA 98.
    out[i] = static_cast<std::uint8_t>((kSteps[(2 * i) % std::size(kSteps)] << 4) |
                                       kSteps[(2 * i + 1) % std::size(kSteps)]);
  }
  return out;
}

// A program image: a jump, a title, then code-like bytes.
Bytes program(std::uint32_t seed, std::size_t length, const std::string& title) {
  static constexpr std::uint8_t kJump[] = {0xC3, 0x10, 0x40};
  Bytes out = pattern(seed, length);
  std::copy_n(kJump, std::min(std::size(kJump), length), out.begin());
  // The title overwrites the filler right after the jump and is cut at `length`; an image of 3
  // bytes or fewer has no room for it.
  if (length > std::size(kJump)) {
    std::copy_n(title.begin(), std::min(title.size(), length - std::size(kJump)), out.begin() + 3);
  }
  return out;
}

// A run of disk A or B, in the range their runs are read in.
void store_fixed_run(DiskSpec& disk, int track, int c, int h, int r, const Bytes& bytes) {
  store_run(disk, track, c, h, r, kFixedSizeCode, kFixedFirstSector, kFixedLastSector, bytes);
}

}  // namespace

Bytes pattern(std::uint32_t seed, std::size_t length) {
  Bytes out(length);
  // Multiplying by an odd number and XORing a constant maps each seed to its own start value. One
  // of them is 0, where the generator would stay for good, hence the replacement by 1.
  std::uint32_t x = seed * 2654435761u ^ 0x9E3779B9u;
  if (x == 0) x = 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return out;
}

DiskSpec fixed_disk(char marker, std::uint32_t seed) {
  DiskSpec disk;
  disk.name = std::string("TUNE DISK ") + marker;
  disk.tracks[0] = uniform_track(0, 0, dd::kLastSector, dd::kSizeCode);
  for (int t = 1; t < kFixedDiskTracks; ++t) {
    disk.tracks[t] =
        uniform_track(t >> 1, t & 1, kFixedSectorsPerTrack, kFixedSizeCode, kFixedFirstSector);
  }
  fill_patterns(disk, seed);
  // Set after fill_patterns(), which would overwrite it. The sector exists because track 0 was
  // just given sectors 1 to 16.
  find_sector(disk, 0, kMarkerSector)->data[kMarkerOffset] = static_cast<std::uint8_t>(marker);
  return disk;
}

// `track` selects where to look, while c, h, r and n must match the ID found there. The caller has
// to pass a track and a c/h that belong together, since both advance in step but are not compared.
void store_run(DiskSpec& disk, int track, int c, int h, int r, int n, int first, int last,
               const Bytes& bytes) {
  std::size_t done = 0;
  const auto chunk = static_cast<std::size_t>(sector_length(n));
  while (done < bytes.size()) {
    SectorSpec* s = find_sector(disk, track, r);
    if (s != nullptr &&
        s->id == SectorId{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
                          static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(n)}) {
      // Sector data is overwritten in place and does not grow; bytes beyond its own size are
      // dropped.
      const std::size_t len = std::min({chunk, bytes.size() - done, s->data.size()});
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(done), len, s->data.begin());
    }
    // Advances even when the sector was missing or its ID differed, so later bytes still land
    // where a reader counting sectors expects them.
    done += std::min(chunk, bytes.size() - done);
    // From track 65, cylinder 32, side 1, sector 5 the next place is track 66, cylinder 33, side
    // 0, sector `first`.
    if (r == last) {
      ++track;
      if (h == 0) {
        h = 1;
      } else {
        h = 0;
        ++c;
      }
      r = first;
    } else {
      ++r;
    }
  }
}

DiskAFiles sample_disk_a_files(std::uint32_t seed) {
  return {program(seed, 4'864, "TUNE PLAYER"), program(seed + 1, 4'096, "FM DRIVER"),
          program(seed + 2, 2'650, "FM DRIVER 2")};
}

DiskBFiles sample_disk_b_files(std::uint32_t seed) {
  return {wave(69'632),
          mml_text(seed, 5'120),
          mml_text(seed + 1, 3'072),
          mml_text(seed + 2, 1'022),
          mml_text(seed + 3, 1'022),
          mml_text(seed + 4, 1'022)};
}

// With the sample sizes, `prog` takes all five sectors of track 1, the last one for 768 bytes. The
// 2-byte prefix makes `fmdrv` 4,098 bytes, so its final 2 spill into sector 5 of track 79.
// `fmdrv2` with its prefix is 2,656 bytes, in sectors 2 to 4 of track 78.
DiskSpec disk_a(const DiskAFiles& files, std::uint32_t seed) {
  DiskSpec disk = fixed_disk('A', seed);
  store_fixed_run(disk, 1, 0, 1, 1, files.prog);
  store_fixed_run(disk, 79, 39, 1, 1, concat(pattern(seed, 2), files.fmdrv));
  store_fixed_run(disk, 78, 39, 0, 2, concat(pattern(seed, 6), files.fmdrv2));
  return disk;
}

// At the sample sizes the files meet without overlapping: the 68 sectors of `adpcm` fill tracks 52
// to 64 and sectors 1 to 3 of track 65. `mend2` and `mend` follow in sectors 4 and 5, each exactly
// 1,024 bytes with its prefix. A longer `adpcm` would be partly overwritten by them.
DiskSpec disk_b(const DiskBFiles& files, std::uint32_t seed) {
  DiskSpec disk = fixed_disk('B', seed);
  store_fixed_run(disk, 52, 26, 0, 1, files.adpcm);
  store_fixed_run(disk, 51, 25, 1, 1, files.mopen);
  store_fixed_run(disk, 50, 25, 0, 3, files.mopen2);
  store_fixed_run(disk, 65, 32, 1, 5, concat(pattern(seed, 2), files.mend));
  store_fixed_run(disk, 65, 32, 1, 4, concat(pattern(seed + 1, 2), files.mend2));
  store_fixed_run(disk, 66, 33, 0, 1, concat(pattern(seed + 2, 2), files.mbade));
  return disk;
}

Bytes name_bytes(const std::string& name) { return Bytes(name.begin(), name.end()); }

// Works in two passes: all chains are settled first, because the highest cluster decides how many
// tracks to create, and only then are contents, table and directory written.
DiskSpec fat_disk(const std::vector<FatFile>& files, std::uint32_t seed,
                  const FatDiskOptions& options) {
  std::set<int> used(std::begin(dd::kSystemClusters), std::end(dd::kSystemClusters));
  int next_free = dd::kFirstFreeCluster;
  std::vector<std::vector<int>> chains;
  int max_cluster = 0;
  for (const FatFile& f : files) {
    // A chain supplied by the caller is taken as it stands, whatever the size of the data.
    std::vector<int> chain = f.clusters;
    if (chain.empty()) {
      // The header counts towards the space: 2,042 bytes of data fill one cluster exactly, and
      // 2,043 need a second.
      const std::size_t total = dd::kFileHeaderSize + f.data.size();
      const std::size_t count =
          std::max<std::size_t>(1, (total + dd::kClusterSize - 1) / dd::kClusterSize);
      while (chain.size() < count) {
        while (used.contains(next_free)) ++next_free;
        // Automatic chains stay within the 80 standard tracks, clusters 2 to 159, and skip 74 and
        // 75 on the system track.
        if (next_free >= 2 * dd::kTracks) throw std::length_error("fat_disk: disk full");
        chain.push_back(next_free);
        used.insert(next_free);
      }
    }
    for (int k : chain) max_cluster = std::max(max_cluster, k);
    chains.push_back(std::move(chain));
  }

  DiskSpec disk;
  disk.name = "TUNE DATA";
  // Explicit clusters can enlarge the disk: cluster 170 lies on track 85, which makes 86 tracks.
  const int tracks = std::max(dd::kTracks, (max_cluster >> 1) + 1);
  for (int t = 0; t < tracks; ++t)
    disk.tracks[t] = uniform_track(t >> 1, t & 1, dd::kLastSector, dd::kSizeCode);
  fill_patterns(disk, seed);

  Bytes fat(dd::kFatSize, 0x00);
  fat[0] = options.fat0.value_or(0x01);
  Bytes directory(dd::kDirectorySize, 0x00);

  for (std::size_t i = 0; i < files.size(); ++i) {
    const FatFile& f = files[i];
    const std::vector<int>& chain = chains[i];
    const unsigned length =
        static_cast<unsigned>(f.header_length.value_or(static_cast<int>(f.data.size())));
    Bytes gathered{0x01,
                   0x00,
                   static_cast<std::uint8_t>((length >> 8) & 0xFF),
                   static_cast<std::uint8_t>(length & 0xFF),
                   0x00,
                   0x40};
    // Without the data `gathered` is just the 6-byte header, yet the chain was sized for the full
    // data, so its later clusters are linked but keep their filler.
    if (f.store_data) gathered.insert(gathered.end(), f.data.begin(), f.data.end());

    // Chain 2, 3, 4 sets byte 2 to 3 and byte 3 to 4; byte 4 gets the last-cluster mark below.
    for (std::size_t j = 0; j + 1 < chain.size(); ++j)
      fat[chain[j]] = static_cast<std::uint8_t>(chain[j + 1]);
    const std::size_t before_last = (chain.size() - 1) * dd::kClusterSize;
    // For 5,000 bytes in three clusters, 5,006 - 4,096 leaves 910 bytes, or 4 sectors, and the
    // mark is 0xC4. If the stored bytes do not reach the last cluster, it counts as one sector
    // used.
    const std::size_t in_last = gathered.size() > before_last ? gathered.size() - before_last : 1;
    const int sectors =
        std::clamp(static_cast<int>((in_last + dd::kSectorSize - 1) / dd::kSectorSize), 1,
                   dd::kClusterSectors);
    fat[chain.back()] =
        f.last_mark.value_or(static_cast<std::uint8_t>(dd::kLastClusterMark + sectors));

    // Ends at whichever runs out first, so bytes beyond a short supplied chain are not stored.
    for (std::size_t j = 0; j < chain.size() && j * dd::kClusterSize < gathered.size(); ++j) {
      const dd::ClusterPlace p = dd::cluster_place(chain[j]);
      const auto from = gathered.begin() + static_cast<std::ptrdiff_t>(j * dd::kClusterSize);
      const auto to = gathered.begin() + static_cast<std::ptrdiff_t>(
                                             std::min(gathered.size(), (j + 1) * dd::kClusterSize));
      Bytes piece(from, to);
      for (int s = 0; s < dd::kClusterSectors && !piece.empty(); ++s) {
        SectorSpec* sector = find_sector(disk, p.track, p.r + s);
        const std::size_t len = std::min<std::size_t>(dd::kSectorSize, piece.size());
        std::copy_n(piece.begin(), len, sector->data.begin());
        piece.erase(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(len));
      }
    }

    // Files past the 128th still get their clusters and table bytes, but no directory entry.
    if (i < dd::kEntryCount) {
      std::uint8_t* entry = directory.data() + i * dd::kEntrySize;
      std::fill_n(entry, dd::kNameLength, ' ');
      std::copy_n(f.name.begin(), std::min<std::size_t>(f.name.size(), dd::kNameLength), entry);
      entry[dd::kFirstClusterOffset] = static_cast<std::uint8_t>(chain.front());
    }
  }
  // Fills all remaining entries, not just the next one. Without the mark they stay 0x00, which
  // reads as empty entries; a full directory has no room for it.
  if (options.end_mark && files.size() < dd::kEntryCount) {
    std::fill(directory.begin() + static_cast<std::ptrdiff_t>(files.size() * dd::kEntrySize),
              directory.end(), dd::kEndOfDirectory);
  }

  // The table and directory go in after the file data, so a supplied chain that uses cluster 74 or
  // 75 cannot overwrite them.
  find_sector(disk, dd::kSystemTrack, dd::kFatSector)->data = fat;
  for (int s = 0; s < dd::kDirectorySectors; ++s) {
    SectorSpec* sector = find_sector(disk, dd::kSystemTrack, dd::kDirectoryFirstSector + s);
    std::copy_n(directory.begin() + s * dd::kSectorSize, dd::kSectorSize, sector->data.begin());
  }
  return disk;
}

std::vector<FatFile> sample_fat_files(char disk, std::uint32_t seed) {
  auto text = [&](const char* name, std::size_t length, std::uint32_t s) {
    return FatFile{name_bytes(name), mml_text(s, length), {}, {}, {}, true};
  };
  // Any letter other than 'C' selects the second set.
  if (disk == 'C') {
    // With the header, STAGE1 and ENDING fill their last cluster completely (mark 0xC8), while
    // STAGE2 needs 306 bytes, or 2 sectors (0xC2).
    return {text("OPENING", 5'000, seed), text("STAGE1", 2'042, seed + 1),
            text("STAGE2", 300, seed + 2), text("BOSS", 12'000, seed + 3),
            text("ENDING", 4'090, seed + 4)};
  }
  return {FatFile{name_bytes("VOICE1"), wave(700), {}, {}, {}, true},
          FatFile{name_bytes("VOICE2"), wave(9'000), {}, {}, {}, true}, text("EFFECT", 1, seed),
          text("SOUNDTEST", 3'500, seed + 1), text("STAFF", 1'700, seed + 2)};
}

std::vector<DiskSpec> sample_disks() {
  // Each disk has its own seed, so the filler in the same sector differs from disk to disk.
  DiskSpec a = disk_a(sample_disk_a_files(1), 1);
  DiskSpec b = disk_b(sample_disk_b_files(2), 2);
  DiskSpec c = fat_disk(sample_fat_files('C', 3), 3);
  DiskSpec d = fat_disk(sample_fat_files('D', 4), 4);
  // fat_disk() gives both disks the same name, so they are told apart here.
  c.name = "TUNE DISK C";
  d.name = "TUNE DISK D";
  return {a, b, c, d};
}

Image sample_image() { return build(sample_disks()); }

}  // namespace tunerip::writer
