// Writes the fuzz seed corpus and the inputs of past findings, all made
// with the one D88 writer: into SEED_FOLDER the sample disks A to D,
// compact copies of them that fuzz fast, and damaged variants of the
// compact ones, and the compact directory disk inside each kind of archive
// the tool reads; into SLOW_FOLDER the inputs too slow to fuzz from.
//
//   make_fuzz_seeds SEED_FOLDER SLOW_FOLDER
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "archive_seeds.h"
#include "d88_writer.h"
#include "known_disks.h"

namespace {

using namespace tunerip;
using namespace tunerip::writer;
namespace dd = tunerip::writer::directory_disk;

constexpr int kShapeTrack = 1;

// Keeps only the listed tracks: a disk of a few tracks that the tool still
// recognises and cuts files from, a few kilobytes instead of 400.
DiskSpec keep_tracks(DiskSpec disk, const std::set<int>& keep) {
  std::erase_if(disk.tracks, [&](const auto& entry) { return keep.count(entry.first) == 0; });
  return disk;
}

DiskSpec compact_a() { return keep_tracks(disk_a(sample_disk_a_files(11), 11), {0, 1, 78, 79}); }

DiskSpec compact_b() {
  std::set<int> keep{0, 1};
  for (int t = 50; t <= 66; ++t) keep.insert(t);
  return keep_tracks(disk_b(sample_disk_b_files(12), 12), keep);
}

// Two files in clusters 2 and 3 (track 1) and 4 (track 2).
std::vector<FatFile> compact_files() {
  return {FatFile{name_bytes("OPENING"), pattern(13, 3'000), {}, {}, {}, true},
          FatFile{name_bytes("STAGE1"), pattern(14, 500), {}, {}, {}, true}};
}

DiskSpec compact_c(const std::vector<FatFile>& files = compact_files(),
                   const FatDiskOptions& options = {}) {
  return keep_tracks(fat_disk(files, 13, options), {0, 1, 2, dd::kSystemTrack});
}

Bytes image_of(const std::vector<DiskSpec>& disks) { return build(disks).bytes; }

Bytes cut(Bytes bytes, std::int64_t length) {
  bytes.resize(static_cast<std::size_t>(length));
  return bytes;
}

DiskSpec with_track_offset(DiskSpec disk, int track, std::int32_t offset) {
  disk.track_offset_overrides[track] = offset;
  return disk;
}

DiskSpec with_sector(DiskSpec disk, int track, const std::function<void(SectorSpec&)>& change,
                     bool all = false) {
  for (SectorSpec& s : disk.tracks.at(track).sectors) {
    change(s);
    if (!all) break;
  }
  return disk;
}

FatFile file(const char* name, std::size_t length, std::vector<int> clusters = {},
             std::optional<std::uint8_t> last_mark = {}) {
  return FatFile{name_bytes(name),
                 pattern(static_cast<std::uint32_t>(length), length),
                 {},
                 std::move(clusters),
                 last_mark,
                 true};
}

// Filler headers of the long track: as many as fit under the harnesses'
// input cap, with room for the deep sectors in the second case.
constexpr int kLongTrackMisses = 65'000;
constexpr int kLongTrackFiller = 30'000;

// Track 1 holds `filler` headers that match nothing (count 65,535, no
// data); with `deep_sectors` every sector a cluster read asks for follows
// them. Every track entry but the system track's names track 1; the
// 128 directory entries start at clusters 0, 2, 4, ... of a table linking
// cluster k to k + 1.
DiskSpec long_track_disk(int filler, bool deep_sectors) {
  DiskSpec disk;
  TrackSpec& track = disk.tracks[kShapeTrack];
  for (int i = 0; i < filler; ++i) {
    SectorSpec s;
    s.id = SectorId{0xFF, 0xFF, 0xFF, 0xFF};
    s.sector_count = 65'535;
    track.sectors.push_back(s);
  }
  if (deep_sectors) {
    for (int t = 0; t < 128; ++t) {
      for (int r = dd::kFirstSector; r <= dd::kLastSector; ++r) {
        SectorSpec s;
        s.id = SectorId{static_cast<std::uint8_t>(t >> 1), static_cast<std::uint8_t>(t & 1),
                        static_cast<std::uint8_t>(r), dd::kSizeCode};
        s.sector_count = 65'535;
        s.data = pattern(static_cast<std::uint32_t>(t * 16 + r), dd::kSectorSize);
        track.sectors.push_back(s);
      }
    }
  }
  disk.tracks[dd::kSystemTrack] =
      uniform_track(dd::kSystemCylinder, dd::kSystemSide, dd::kLastSector, dd::kSizeCode);
  Bytes fat(dd::kFatSize);
  for (std::size_t k = 0; k < fat.size(); ++k)
    fat[k] = static_cast<std::uint8_t>((k + 1) % fat.size());
  find_sector(disk, dd::kSystemTrack, dd::kFatSector)->data = fat;
  Bytes directory(dd::kDirectorySize, 0);
  for (int j = 0; j < dd::kEntryCount; ++j) {
    const std::string name = std::string("F").append(std::to_string(j));
    std::uint8_t* entry = directory.data() + j * dd::kEntrySize;
    std::fill_n(entry, dd::kNameLength, ' ');
    std::copy(name.begin(), name.end(), entry);
    entry[dd::kFirstClusterOffset] = static_cast<std::uint8_t>(2 * j);
  }
  for (int s = 0; s < dd::kDirectorySectors; ++s) {
    std::copy_n(directory.begin() + s * dd::kSectorSize, dd::kSectorSize,
                find_sector(disk, dd::kSystemTrack, dd::kDirectoryFirstSector + s)->data.begin());
  }
  // Track 1 is stored first, right after the disk header.
  for (int t = 0; t < DiskHeader::kTrackCount; ++t) {
    if (t != dd::kSystemTrack) disk.track_offset_overrides[t] = DiskHeader::kSize;
  }
  return disk;
}

struct Seed {
  std::string name;
  Bytes bytes;
};

std::vector<Seed> seeds() {
  std::vector<Seed> out;
  auto add = [&](std::string name, Bytes bytes) {
    out.push_back({std::move(name), std::move(bytes)});
  };

  // The sample disks as a user has them, one per file (the whole sample
  // image is larger than the harnesses take), and two directory disks
  // back to back.
  const DiskSpec c = fat_disk(sample_fat_files('C', 3), 3);
  const DiskSpec d = fat_disk(sample_fat_files('D', 4), 4);
  add("disk-a", image_of({disk_a(sample_disk_a_files(1), 1)}));
  add("disk-b", image_of({disk_b(sample_disk_b_files(2), 2)}));
  add("disk-c", image_of({c}));
  add("disk-d", image_of({d}));
  add("disks-c-d", image_of({c, d}));

  const Image small_c = build({compact_c()});
  const Image small_a = build({compact_a()});
  add("compact-a", small_a.bytes);
  add("compact-b", image_of({compact_b()}));
  add("compact-c", small_c.bytes);
  add("compact-a-c", image_of({compact_a(), compact_c()}));

  // Cut short at every kind of structure boundary.
  const DiskLayout& lc = small_c.disks[0];
  const std::int64_t first_track = lc.track_offsets.at(0);
  const std::int64_t system_track = lc.track_offsets.at(dd::kSystemTrack);
  const std::vector<std::pair<const char*, std::int64_t>> cuts{
      {"empty", 0},
      {"in-disk-header", DiskHeader::kDiskSizeOffset + 2},
      {"before-track-table", DiskHeader::kTrackTableOffset},
      {"in-track-table", DiskHeader::kTrackTableOffset + 38 * DiskHeader::kTrackEntrySize + 2},
      {"after-disk-header", DiskHeader::kSize},
      {"in-sector-header", first_track + SectorHeader::kDataSizeOffset},
      {"after-sector-header", first_track + SectorHeader::kSize},
      {"in-sector-data", first_track + SectorHeader::kSize + 100},
      {"at-system-track", system_track},
      {"in-directory", system_track + 3 * (SectorHeader::kSize + 256)},
      {"before-last-byte", static_cast<std::int64_t>(small_c.bytes.size()) - 1},
  };
  for (const auto& [name, length] : cuts)
    add(std::string("cut-c-") + name, cut(small_c.bytes, length));
  add("cut-a-in-run", cut(small_a.bytes, small_a.disks[0].track_offsets.at(79) + 2'000));

  // Hostile track tables.
  const std::int32_t past_file = static_cast<std::int32_t>(small_c.bytes.size()) + 1'000;
  const std::vector<std::pair<const char*, std::int32_t>> offsets{
      {"past-file", past_file},
      {"negative", -1},
      {"min", std::numeric_limits<std::int32_t>::min()},
      {"max", std::numeric_limits<std::int32_t>::max()},
      {"disk-size", static_cast<std::int32_t>(small_c.bytes.size())},
      {"in-header", 1},
      {"in-sector-data", static_cast<std::int32_t>(system_track + SectorHeader::kSize + 7)},
  };
  for (const auto& [name, offset] : offsets) {
    add(std::string("track-system-") + name,
        image_of({with_track_offset(compact_c(), dd::kSystemTrack, offset)}));
    add(std::string("track-shape-") + name,
        image_of({with_track_offset(compact_c(), kShapeTrack, offset)}));
  }
  {
    // Every entry names the system track: 164 tracks that all parse.
    DiskSpec aliased = compact_c();
    for (int t = 0; t < DiskHeader::kTrackCount; ++t) {
      aliased.track_offset_overrides[t] = static_cast<std::int32_t>(system_track);
    }
    add("tracks-aliased", image_of({aliased}));
  }
  {
    // Every free entry names one track of 110 empty sectors: more
    // headers than the disk listing takes (16,384), and a disk line of
    // some 1.2 MB, which fills the pipe a --json pass is caught through.
    constexpr int kHeaders = 110;
    constexpr int kCrowdedTrack = 3;
    DiskSpec crowded = compact_c();
    for (int r = 0; r < kHeaders; ++r) {
      SectorSpec s;
      s.id = SectorId{1, 1, static_cast<std::uint8_t>(r), 0};
      crowded.tracks[kCrowdedTrack].sectors.push_back(s);
    }
    const std::int64_t at = build({crowded}).disks[0].track_offsets.at(kCrowdedTrack);
    for (int t = 0; t < DiskHeader::kTrackCount; ++t) {
      if (!crowded.tracks.contains(t))
        crowded.track_offset_overrides[t] = static_cast<std::int32_t>(at);
    }
    add("listing-cut", image_of({crowded}));
  }

  // Sector counts of 0 and 65,535, and counts that disagree.
  auto count = [](int value) { return [value](SectorSpec& s) { s.sector_count = value; }; };
  add("count-0-first", image_of({with_sector(compact_c(), kShapeTrack, count(0))}));
  add("count-0-all", image_of({with_sector(compact_c(), dd::kSystemTrack, count(0), true)}));
  // The system track is the last one stored: its scans run to the end of
  // the file.
  add("count-65535-all",
      image_of({with_sector(compact_c(), dd::kSystemTrack, count(65'535), true)}));
  add("count-1-first", image_of({with_sector(compact_c(), dd::kSystemTrack, count(1))}));
  // A track whose sectors all claim 65,535: a search for a sector it lacks
  // reads on into the next track.
  add("count-65535-early", image_of({with_sector(compact_c(), 2, count(65'535), true)}));

  // Data sizes that jump past the end of the file or misplace the next
  // header.
  auto data_size = [](int value) { return [value](SectorSpec& s) { s.data_size = value; }; };
  add("data-size-65535", image_of({with_sector(compact_c(), dd::kSystemTrack, data_size(65'535))}));
  add("data-size-0", image_of({with_sector(compact_c(), dd::kSystemTrack, data_size(0))}));
  add("data-size-odd", image_of({with_sector(compact_c(), kShapeTrack, data_size(255), true)}));
  add("data-size-short", image_of({with_sector(compact_c(), 2, data_size(100))}));

  // Status bytes of sectors the drive could not read when the disk was
  // dumped, where the table, the directory, a cluster and a fixed run lie;
  // and deleted data, which is sound.
  auto status = [](std::uint8_t value) { return [value](SectorSpec& s) { s.status = value; }; };
  add("status-bad-system",
      image_of({with_sector(compact_c(), dd::kSystemTrack, status(0xB0), true)}));
  add("status-bad-cluster", image_of({with_sector(compact_c(), 2, status(0xF0), true)}));
  add("status-bad-run", image_of({with_sector(compact_a(), 79, status(0xA0), true)}));
  add("status-deleted", image_of({with_sector(compact_c(), dd::kSystemTrack, status(0x10), true)}));

  // Disk chaining: a size of 0 repeats one disk 64 times; sizes that end
  // inside the header, past 2 GiB, or a 65th disk.
  auto sized = [](DiskSpec disk, std::uint32_t size) {
    disk.disk_size = size;
    return disk;
  };
  add("disk-size-0", image_of({sized(compact_c(), 0)}));
  add("disk-size-in-header", image_of({sized(compact_c(), 100), compact_a()}));
  add("disk-size-2g", image_of({compact_c(), sized(compact_c(), 0x8000'0000u)}));
  add("disk-size-past-file", image_of({sized(compact_a(), 0x0100'0000u)}));
  {
    std::vector<DiskSpec> many(D88Image::kMaxDisks + 1);
    for (std::size_t i = 0; i < many.size(); ++i) many[i].name = "DISK " + std::to_string(i);
    many.back() = compact_c();
    add("disks-65", image_of(many));
  }
  {
    DiskSpec named = compact_c();
    named.name = "SIXTEEN CHARS!!!";
    add("name-16", image_of({named}));
  }

  // Cluster chains that loop, run past the transfer buffer or into
  // clusters that are not on the disk; headers whose length is too big.
  add("chain-self-loop", image_of({compact_c({file("LOOP", 5, {2}, 2)})}));
  add("chain-loop", image_of({compact_c({file("LOOP", 5'000, {2, 3, 4}, 3)})}));
  {
    std::vector<int> long_chain;
    for (int k = 2; k < 256; ++k) {
      if (k != dd::kSystemClusters[0] && k != dd::kSystemClusters[1]) long_chain.push_back(k);
    }
    FatFile f = file("LONG", 100, long_chain);
    f.header_length = 65'535;
    add("chain-past-buffer", image_of({compact_c({f})}));
  }
  add("chain-missing-clusters", image_of({compact_c({file("FAR", 4'000, {200, 201})})}));
  add("last-mark-c0", image_of({compact_c({file("ZERO", 100, {}, 0xC0)})}));
  add("last-mark-ff", image_of({compact_c({file("FULL", 100, {}, 0xFF)})}));

  // Directory entries with names the tool must not follow or overwrite.
  add("names-hostile",
      image_of({compact_c({file(".", 10), file("..", 10), file("a/b", 10), file("IMAGE", 10),
                           file("NINECHARS", 10), file(" ", 10)})}));
  // Names that give one output name: by the separator rule (the later
  // ones numbered, "a_b (2)" taken already by a disk name of its own), by
  // the Windows rules (devices, a last dot or space, forbidden
  // characters), and a disk name given twice.
  add("names-collide",
      image_of({compact_c({file("a/b", 10, {2}), file("a_b", 11, {2}), file("a:b", 12, {2}),
                           file("a\\b", 13, {2}), file("a_b (2)", 14, {2}), file("a/b", 15, {2}),
                           file("CON", 16, {2}), file("con.x", 17, {2}), file("LPT9", 18, {2}),
                           file("x.", 19, {2}), file("x ", 20, {2}), file("e*f?", 21, {2}),
                           file("NONE", 22, {2})})}));
  // Names with controls, C1 controls alone and in UTF-8 (C2 85), the
  // last character of UTF-8 (F4 8F BF BF), a lead byte cut short at the
  // end, and names that read like escapes or paths.
  add("names-controls",
      image_of(
          {compact_c({file("\x1b[31m", 10, {2}), file("\x7f\x01", 11, {2}), file("\x85", 12, {2}),
                      file("\xc2\x85", 13, {2}), file("\xf4\x8f\xbf\xbf", 14, {2}),
                      file("A\x81", 15, {2}), file("\x80\xa0\xfd", 16, {2}), file("\\x41", 17, {2}),
                      file("./..", 18, {2}), file("../x", 19, {2}), file("\x83\x5c", 20, {2})})}));
  {
    // A disk name a --verbose line escapes: a backslash, controls, a lead
    // byte before the backslash.
    DiskSpec named = compact_c({file("X", 10, {2})});
    named.name = "A\\B\x01\x1b\x83\\\x85";
    add("disk-name-escapes", image_of({named}));
  }
  // Three disks, past a stream's first block of 128 KiB.
  add("disks-compact-abc", image_of({compact_a(), compact_b(), compact_c()}));
  {
    std::vector<FatFile> full;
    full.reserve(128);
    for (int i = 0; i < 128; ++i)
      full.push_back(file(std::string("F").append(std::to_string(i)).c_str(), 1, {5}));
    add("directory-full", image_of({compact_c(full, {{}, false})}));
  }
  add("foreign-fat", image_of({compact_c({file("\x01X", 10)}, {0xE9, true})}));

  // Fixed disks whose marker or runs are wrong.
  {
    DiskSpec other = compact_a();
    find_sector(other, 0, 15)->data[9] = 'C';
    add("marker-c", image_of({other}));
    DiskSpec holes = compact_a();
    holes.tracks.erase(79);
    add("run-missing", image_of({holes}));
  }

  // The compact directory disk inside archives, where the build reads them.
  for (auto& [name, bytes] : fuzz::archive_seeds(small_c.bytes)) add(name, std::move(bytes));
  return out;
}

// The slowest inputs known, kept apart from the seeds: each cluster read
// asks for sectors of a track of about 65,000 headers, which the reader
// searches past its index in one pass kept for all of them (its long
// scans). They are replayed as a test, and fuzzed from too;
// bench/README.md says what they cost.
std::vector<Seed> slow_inputs() {
  return {{"slow-misses", image_of({long_track_disk(kLongTrackMisses, false)})},
          {"slow-deep-hits", image_of({long_track_disk(kLongTrackFiller, true)})}};
}

bool write_all(const std::string& folder, const std::vector<Seed>& inputs) {
  return std::all_of(inputs.begin(), inputs.end(), [&](const Seed& seed) {
    if (write_file(folder + "/" + seed.name, seed.bytes)) return true;
    std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), seed.name.c_str());
    return false;
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fputs("usage: make_fuzz_seeds SEED_FOLDER SLOW_FOLDER\n", stderr);
    return 2;
  }
  return write_all(argv[1], seeds()) && write_all(argv[2], slow_inputs()) ? 0 : 1;
}
