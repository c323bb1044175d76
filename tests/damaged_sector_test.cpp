// End-to-end tests of damage inside a disk: an allocation table or a
// directory cut short, and sectors whose status byte says the drive could
// not read them when the disk was dumped. Each test runs the built tool on
// a generated image and compares standard output, standard error, exit
// status and every file left in the folder, byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "d88_writer.h"
#include "expect.h"
#include "known_disks.h"
#include "tool_runner.h"

namespace {

namespace tw = tunerip::writer;
namespace dd = tunerip::writer::directory_disk;
using tunerip::SectorHeader;
using tw::Bytes;

using tunerip::testing::Files;
using tunerip::testing::kExitFailure;
using tunerip::testing::kExitOk;
using tunerip::testing::Outcome;
using tunerip::testing::run_tool;
using tunerip::testing::RunSetup;

// --- What the tool prints -------------------------------------------------------

using tunerip::testing::CaseName;
using tunerip::testing::directory_line;
using tunerip::testing::disk_b_lines;
using tunerip::testing::disk_b_written;
using tunerip::testing::expect_outcome;
using tunerip::testing::join;
using tunerip::testing::kDiskCOrD;
using tunerip::testing::kDone;
using tunerip::testing::kSystemAreaShort;
using tunerip::testing::partly_read;
using tunerip::testing::slice;

// The --verbose lines of the disks built here.
std::string disk_b_note(int index) {
  return "disk " + std::to_string(index) +
         " \"TUNE DISK B\": disk B: track 1 has 5 sectors and the marker is B\n";
}
std::string fat_disk_note(int index) {
  return "disk " + std::to_string(index) +
         " \"TUNE DATA\": disk C or D: track 1 has 16 sectors or more, and the allocation "
         "table and directory pass the test\n";
}

// --- System areas read in part -------------------------------------------------
// The damaged disk follows a disk whose only file is made of the sentinel
// byte, which is also in every sector of the damaged disk that holds no
// byte of its files: its table and directory aside, the bytes of its free
// sectors, of the unused ends of its last clusters, and of its track 0,
// where a chain that ran into cluster 0 would go. None of its files holds
// that byte, so no output of it may either.

constexpr std::uint8_t kSentinel = 0xA5;
constexpr std::size_t kCluster = dd::kClusterSize;
constexpr std::size_t kFileHeader = dd::kFileHeaderSize;

struct PlacedFile {
  std::string name;
  std::vector<int> clusters;
  Bytes data;
};

// Chains that the cuts below end in different places: entries 8; 10, 20,
// 30; 40, 12.
std::vector<PlacedFile> placed_files() {
  std::vector<PlacedFile> files{{"ONE", {8}, tw::pattern(1, 1'000)},
                                {"TWO", {10, 20, 30}, tw::pattern(2, 5'000)},
                                {"THREE", {40, 12}, tw::pattern(3, 3'000)}};
  for (PlacedFile& f : files)
    std::replace(f.data.begin(), f.data.end(), kSentinel, std::uint8_t{0});
  return files;
}

tw::DiskSpec sentinel_filled_disk(const std::vector<PlacedFile>& placed) {
  std::vector<tw::FatFile> files;
  // How many bytes of each sector are a file's (header included).
  std::map<std::pair<int, int>, std::size_t> file_bytes;
  for (const PlacedFile& p : placed) {
    files.push_back(tw::FatFile{tw::name_bytes(p.name), p.data, {}, p.clusters, {}, true});
    const std::size_t total = kFileHeader + p.data.size();
    for (std::size_t j = 0; j < p.clusters.size(); ++j) {
      const dd::ClusterPlace place = dd::cluster_place(p.clusters[j]);
      for (int s = 0; s < dd::kClusterSectors; ++s) {
        const std::size_t start = j * kCluster + std::size_t{dd::kSectorSize} * s;
        if (start < total) {
          file_bytes[{place.track, place.r + s}] =
              std::min<std::size_t>(dd::kSectorSize, total - start);
        }
      }
    }
  }
  tw::DiskSpec disk = tw::fat_disk(files, 7);
  for (auto& [index, track] : disk.tracks) {
    for (tw::SectorSpec& s : track.sectors) {
      const bool system = index == dd::kSystemTrack &&
                          (s.id.r == dd::kFatSector ||
                           (s.id.r >= dd::kDirectoryFirstSector &&
                            s.id.r < dd::kDirectoryFirstSector + dd::kDirectorySectors));
      if (system) continue;
      const auto it = file_bytes.find({index, s.id.r});
      const std::size_t keep = it == file_bytes.end() ? 0 : it->second;
      std::fill(s.data.begin() + static_cast<std::ptrdiff_t>(keep), s.data.end(), kSentinel);
    }
  }
  return disk;
}

enum class Cut {
  kImageEnds,    // the image ends inside the sector
  kShortSector,  // the sector's data size is short; the image goes on
};

struct SystemCutCase {
  const char* what;
  int sector;  // directory sector 1 or the allocation-table sector
  Cut cut;
  std::size_t bytes;  // of the sector's data that are there
  int entries;        // directory entries read in full
  int fat_entries;    // allocation-table entries read
};
std::string name_of(const SystemCutCase& c) { return c.what; }
void PrintTo(const SystemCutCase& c, std::ostream* os) { *os << name_of(c); }

class SystemAreaCut : public ::testing::TestWithParam<SystemCutCase> {};

// A directory entry not read in full is empty, like the entries after it.
// A chain ends at the first cluster whose table entry was not read: that
// cluster is read whole (it is the file's), nothing after it, the rest of
// the file is zeros, and the file is named in a warning.
TEST_P(SystemAreaCut, UsesOnlyWhatWasRead) {
  const SystemCutCase& c = GetParam();
  const std::vector<PlacedFile> placed = placed_files();
  const Bytes old_data(6'000, kSentinel);
  const tw::DiskSpec earlier =
      tw::fat_disk({tw::FatFile{tw::name_bytes("OLD"), old_data, {}, {}, {}, true}}, 6);
  tw::DiskSpec damaged = sentinel_filled_disk(placed);
  if (c.cut == Cut::kShortSector) {
    tw::find_sector(damaged, dd::kSystemTrack, c.sector)->data.resize(c.bytes);
  }
  const tw::Image built = tw::build({earlier, damaged});
  Bytes image = built.bytes;
  if (c.cut == Cut::kImageEnds) {
    const auto& track = damaged.tracks.at(dd::kSystemTrack).sectors;
    const auto stored = std::find_if(track.begin(), track.end(),
                                     [&](const tw::SectorSpec& s) { return s.id.r == c.sector; });
    ASSERT_NE(stored, track.end());
    const std::int64_t at = built.disks[1]
                                .sector_offsets.at(dd::kSystemTrack)
                                .at(static_cast<std::size_t>(stored - track.begin()));
    image.resize(static_cast<std::size_t>(at) + SectorHeader::kSize + c.bytes);
  }

  Outcome expected;
  expected.out = kDiskCOrD + directory_line("OLD", old_data.size()) + kDiskCOrD;
  expected.err = kSystemAreaShort;
  expected.files["OLD"] = old_data;
  for (std::size_t i = 0; i < placed.size() && static_cast<int>(i) < c.entries; ++i) {
    const PlacedFile& f = placed[i];
    const auto unread = std::find_if(f.clusters.begin(), f.clusters.end(),
                                     [&](int k) { return k >= c.fat_entries; });
    Bytes data = f.data;
    if (unread != f.clusters.end()) {
      const std::size_t kept = std::min(
          data.size(),
          static_cast<std::size_t>(unread - f.clusters.begin() + 1) * kCluster - kFileHeader);
      data = join(slice(f.data, 0, kept), Bytes(f.data.size() - kept, 0));
      expected.err += partly_read(f.name);
    }
    expected.out += directory_line(f.name, data.size());
    expected.files[f.name] = data;
  }
  expected.out += kDone;
  expected.status = kExitFailure;

  const Outcome actual = run_tool(image);
  expect_outcome(actual, expected, image);
  for (const auto& [name, bytes] : actual.files) {
    if (name == "OLD" || name == RunSetup{}.image_name) continue;
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), kSentinel), 0)
        << name << " holds bytes that are no part of it";
  }
}

constexpr int kDir = dd::kDirectoryFirstSector;
constexpr int kFat = dd::kFatSector;
constexpr int kEntry = dd::kEntrySize;
// The table sector comes after the directory's in the track: an image that
// ends in the directory has no table.
INSTANTIATE_TEST_SUITE_P(
    Tool, SystemAreaCut,
    ::testing::Values(
        SystemCutCase{"directory_ends_between_entries", kDir, Cut::kImageEnds, 2 * kEntry, 2, 0},
        SystemCutCase{"directory_ends_inside_a_name", kDir, Cut::kImageEnds, 2 * kEntry + 8, 2, 0},
        SystemCutCase{"directory_ends_after_a_first_cluster", kDir, Cut::kImageEnds,
                      2 * kEntry + 11, 2, 0},
        SystemCutCase{"directory_sector_short", kDir, Cut::kShortSector, 2 * kEntry + 8, 2, 256},
        SystemCutCase{"table_ends_before_every_chain", kFat, Cut::kImageEnds, 5, 3, 5},
        SystemCutCase{"table_ends_inside_a_chain", kFat, Cut::kImageEnds, 15, 3, 15},
        SystemCutCase{"table_ends_before_a_last_entry", kFat, Cut::kImageEnds, 30, 3, 30},
        SystemCutCase{"table_sector_short", kFat, Cut::kShortSector, 15, 3, 15},
        SystemCutCase{"table_ends_past_every_chain", kFat, Cut::kImageEnds, 41, 3, 41}),
    CaseName());

// --- Sectors the dump marked as bad ------------------------------------------
// Their bytes are kept as stored: they are the best copy there is. The file
// they went into, or the disk whose table or directory they held, gets its
// warning once; --verbose names each such sector after it.

struct FlaggedCase {
  const char* what;
  // Builds the disk, sets status bytes, and says what the tool writes.
  std::function<tw::DiskSpec(Files&, std::string& out)> disk;
  std::string err;          // without --verbose, after the disk's lines
  std::string verbose_err;  // with --verbose, after the disk's own line
  bool fat_disk;
};
std::string name_of(const FlaggedCase& c) { return c.what; }
void PrintTo(const FlaggedCase& c, std::ostream* os) { *os << name_of(c); }

void set_status(tw::DiskSpec& disk, int track, int r, std::uint8_t status) {
  tw::SectorSpec* s = tw::find_sector(disk, track, r);
  ASSERT_NE(s, nullptr);
  s->status = status;
}

tw::DiskSpec disk_b(Files& files, std::string& out) {
  const tw::DiskBFiles f = tw::sample_disk_b_files(20);
  files = disk_b_written(f);
  out = disk_b_lines();
  return tw::disk_b(f, 20);
}

// ONE in cluster 8 (track 4, sectors 1 to 8); TWO in clusters 10, 11 and
// 12 (track 5, then track 6 from sector 1), 5,000 bytes: its last cluster
// holds 910 bytes in sectors 1 to 4 of track 6. Each last cluster is
// marked full, so that the reads go past the end of the file.
tw::DiskSpec fat_disk(Files& files, std::string& out) {
  const Bytes one = tw::pattern(30, 1'000);
  const Bytes two = tw::pattern(31, 5'000);
  files = {{"ONE", one}, {"TWO", two}};
  out = kDiskCOrD + directory_line("ONE", one.size()) + directory_line("TWO", two.size());
  return tw::fat_disk(
      {tw::FatFile{tw::name_bytes("ONE"), one, {}, {8}, dd::kFullLastCluster, true},
       tw::FatFile{tw::name_bytes("TWO"), two, {}, {10, 11, 12}, dd::kFullLastCluster, true}},
      30);
}

class FlaggedSectors : public ::testing::TestWithParam<FlaggedCase> {};

TEST_P(FlaggedSectors, KeepTheirBytesAndWarn) {
  const FlaggedCase& c = GetParam();
  Files files;
  std::string out;
  const tw::DiskSpec disk = c.disk(files, out);
  const Bytes image = tw::build({disk}).bytes;
  const int status = c.err.empty() ? kExitOk : kExitFailure;
  {
    SCOPED_TRACE("without --verbose");
    expect_outcome(run_tool(image), {out + kDone, c.err, status, files}, image);
  }
  {
    SCOPED_TRACE("with --verbose");
    RunSetup setup;
    setup.args = std::vector<std::string>{"--verbose", setup.image_name};
    const std::string note = c.fat_disk ? fat_disk_note(0) : disk_b_note(0);
    expect_outcome(run_tool(image, setup), {out + kDone, note + c.verbose_err, status, files},
                   image);
  }
}

// ADPCM runs from track 52 (cylinder 26, side 0) on, 5 sectors a track.
INSTANTIATE_TEST_SUITE_P(
    Tool, FlaggedSectors,
    ::testing::Values(
        FlaggedCase{"middle_of_a_fixed_file",
                    [](Files& files, std::string& out) {
                      tw::DiskSpec d = disk_b(files, out);
                      set_status(d, 58, 3, 0xB0);
                      return d;
                    },
                    partly_read("ADPCM"),
                    partly_read("ADPCM") +
                        "disk 0: sector (C 29, H 0, R 3, N 3): status 0xB0 (data CRC error)\n",
                    false},
        FlaggedCase{"every_kind_of_status_once_per_file",
                    [](Files& files, std::string& out) {
                      tw::DiskSpec d = disk_b(files, out);
                      set_status(d, 52, 1, 0xA0);
                      set_status(d, 53, 5, 0xB0);
                      set_status(d, 60, 2, 0xE0);
                      set_status(d, 64, 4, 0xF0);
                      set_status(d, 65, 3, 0x01);
                      return d;
                    },
                    partly_read("ADPCM"),
                    partly_read("ADPCM") +
                        "disk 0: sector (C 26, H 0, R 1, N 3): status 0xA0 (ID CRC error)\n"
                        "disk 0: sector (C 26, H 1, R 5, N 3): status 0xB0 (data CRC error)\n"
                        "disk 0: sector (C 30, H 0, R 2, N 3): status 0xE0 (no address mark)\n"
                        "disk 0: sector (C 32, H 0, R 4, N 3): status 0xF0 (no data mark)\n"
                        "disk 0: sector (C 32, H 1, R 3, N 3): status 0x01 (error)\n",
                    false},
        FlaggedCase{"last_cluster_of_a_directory_file",
                    [](Files& files, std::string& out) {
                      tw::DiskSpec d = fat_disk(files, out);
                      set_status(d, 6, 4, 0xB0);
                      return d;
                    },
                    partly_read("TWO"),
                    partly_read("TWO") +
                        "disk 0: sector (C 3, H 0, R 4, N 1): status 0xB0 (data CRC error)\n",
                    true},
        FlaggedCase{"header_sector_of_a_directory_file",
                    [](Files& files, std::string& out) {
                      tw::DiskSpec d = fat_disk(files, out);
                      set_status(d, 5, 1, 0xB0);
                      return d;
                    },
                    partly_read("TWO"),
                    partly_read("TWO") +
                        "disk 0: sector (C 2, H 1, R 1, N 1): status 0xB0 (data CRC error)\n",
                    true},
        // Sector 5 of TWO's last cluster is read, but holds no byte of it.
        FlaggedCase{"past_the_end_of_a_directory_file",
                    [](Files& files, std::string& out) {
                      tw::DiskSpec d = fat_disk(files, out);
                      set_status(d, 6, 5, 0xB0);
                      return d;
                    },
                    "", "", true},
        FlaggedCase{"allocation_table",
                    [](Files& files, std::string& out) {
                      tw::DiskSpec d = fat_disk(files, out);
                      set_status(d, dd::kSystemTrack, dd::kFatSector, 0xB0);
                      return d;
                    },
                    kSystemAreaShort,
                    kSystemAreaShort +
                        "disk 0: sector (C 18, H 1, R 15, N 1): status 0xB0 (data CRC error)\n",
                    true},
        FlaggedCase{"table_and_directory_once_per_disk",
                    [](Files& files, std::string& out) {
                      tw::DiskSpec d = fat_disk(files, out);
                      set_status(d, dd::kSystemTrack, dd::kFatSector, 0xE0);
                      set_status(d, dd::kSystemTrack, 8, 0xB0);
                      return d;
                    },
                    kSystemAreaShort,
                    kSystemAreaShort +
                        "disk 0: sector (C 18, H 1, R 15, N 1): status 0xE0 (no address mark)\n"
                        "disk 0: sector (C 18, H 1, R 8, N 1): status 0xB0 (data CRC error)\n",
                    true},
        // 0x10 is deleted data read without error: sound.
        FlaggedCase{"deleted_data_is_sound",
                    [](Files& files, std::string& out) {
                      tw::DiskSpec d = fat_disk(files, out);
                      set_status(d, dd::kSystemTrack, dd::kFatSector, 0x10);
                      set_status(d, 5, 1, 0x10);
                      set_status(d, 4, 3, 0x10);
                      return d;
                    },
                    "", "", true},
        FlaggedCase{"deleted_data_in_a_fixed_file_is_sound",
                    [](Files& files, std::string& out) {
                      tw::DiskSpec d = disk_b(files, out);
                      set_status(d, 58, 3, 0x10);
                      return d;
                    },
                    "", "", false}),
    CaseName());

}  // namespace
