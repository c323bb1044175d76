// End-to-end tests of the tunerip tool. Each test writes an image made with
// the D88 writer into a fresh folder, runs the built tool there, and
// compares its standard output, standard error, exit status and every file
// left in the folder with what the test itself put on the disks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "d88_writer.h"
#include "expect.h"
#include "known_disks.h"
#include "tool_runner.h"

namespace {

namespace tw = tunerip::writer;
namespace dd = tunerip::writer::directory_disk;
using tw::Bytes;

using tunerip::testing::CaseName;
using tunerip::testing::detail;
using tunerip::testing::directory_line;
using tunerip::testing::disk_a_lines;
using tunerip::testing::disk_a_written;
using tunerip::testing::disk_b_lines;
using tunerip::testing::disk_b_written;
using tunerip::testing::expect_outcome;
using tunerip::testing::Files;
using tunerip::testing::fixed_line;
using tunerip::testing::join;
using tunerip::testing::kCannotRead;
using tunerip::testing::kCannotWrite;
using tunerip::testing::kDiskA;
using tunerip::testing::kDiskB;
using tunerip::testing::kDiskCOrD;
using tunerip::testing::kDone;
using tunerip::testing::kExitFailure;
using tunerip::testing::kExitOk;
using tunerip::testing::kNothingRecognised;
using tunerip::testing::kSystemAreaShort;
using tunerip::testing::not_written;
using tunerip::testing::Outcome;
using tunerip::testing::partly_read;
using tunerip::testing::run_tool;
using tunerip::testing::RunSetup;
using tunerip::testing::slice;
using tunerip::testing::system_text;

// --- Disks and what the tool makes of them -----------------------------------

struct Disk {
  tw::DiskSpec disk_spec;
  std::string out;       // what the tool prints for this disk
  Files files;           // what it writes for it
  std::string err = {};  // the warnings it gives for it
};

Bytes image_of(const std::vector<Disk>& disks) {
  std::vector<tw::DiskSpec> specs;
  specs.reserve(disks.size());
  for (const Disk& d : disks) specs.push_back(d.disk_spec);
  return tw::build(specs).bytes;
}

// A run over `disks` that completes: their messages in file order, later
// files replacing earlier ones of the same name, status 1 after a warning.
Outcome completed(const std::vector<Disk>& disks) {
  Outcome o;
  for (const Disk& d : disks) {
    o.out += d.out;
    o.err += d.err;
    for (const auto& [name, bytes] : d.files) o.files[name] = bytes;
  }
  o.status = o.err.empty() ? kExitOk : kExitFailure;
  // No disk recognised: a note, which leaves the status as it is.
  if (o.out.empty()) o.err += kNothingRecognised;
  o.out += kDone;
  return o;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Disk make_a(std::uint32_t seed) {
  const tw::DiskAFiles f{tw::pattern(seed * 16 + 1, 4'864), tw::pattern(seed * 16 + 2, 4'096),
                         tw::pattern(seed * 16 + 3, 2'650)};
  return {tw::disk_a(f, seed), disk_a_lines(), disk_a_written(f)};
}

Disk make_b(std::uint32_t seed) {
  const tw::DiskBFiles f{tw::pattern(seed * 16 + 1, 69'632), tw::pattern(seed * 16 + 2, 5'120),
                         tw::pattern(seed * 16 + 3, 3'072),  tw::pattern(seed * 16 + 4, 1'022),
                         tw::pattern(seed * 16 + 5, 1'022),  tw::pattern(seed * 16 + 6, 1'022)};
  return {tw::disk_b(f, seed), disk_b_lines(), disk_b_written(f)};
}

constexpr std::size_t kCluster = dd::kClusterSize;
constexpr std::size_t kFileHeader = dd::kFileHeaderSize;
// Files are placed from cluster 8 on, clear of track 1 (clusters 2 and 3),
// which some tests replace, and of the system track.
constexpr int kFirstFileCluster = 8;

struct Entry {
  std::string name;
  Bytes data;
};

// A directory disk holding `entries` in order, each in whole clusters of
// its own.
Disk make_fat(const std::vector<Entry>& entries, std::uint32_t seed,
              const tw::FatDiskOptions& options = {}) {
  Disk disk;
  disk.out = kDiskCOrD;
  std::vector<tw::FatFile> files;
  int next = kFirstFileCluster;
  for (const Entry& e : entries) {
    tw::FatFile f;
    f.name = text(e.name);
    f.data = e.data;
    const std::size_t clusters = (kFileHeader + e.data.size() + kCluster - 1) / kCluster;
    while (f.clusters.size() < clusters) {
      if (std::find(std::begin(dd::kSystemClusters), std::end(dd::kSystemClusters), next) ==
          std::end(dd::kSystemClusters)) {
        f.clusters.push_back(next);
      }
      ++next;
    }
    files.push_back(std::move(f));
    disk.out += directory_line(e.name, e.data.size());
    disk.files[e.name] = e.data;
  }
  disk.disk_spec = tw::fat_disk(files, seed, options);
  return disk;
}

Disk make_c(std::uint32_t seed) {
  return make_fat(
      {{"ALPHA", tw::pattern(seed * 16 + 1, 3'000)}, {"SHARED", tw::pattern(seed * 16 + 2, 100)}},
      seed);
}

Disk make_d(std::uint32_t seed) {
  return make_fat(
      {{"SHARED", tw::pattern(seed * 16 + 3, 2'042)}, {"OMEGA", tw::pattern(seed * 16 + 4, 5'000)}},
      seed);
}

// A disk of no kind the tool knows: 8 sectors on track 1.
Disk make_unknown(std::uint32_t seed) {
  Disk disk{make_a(seed).disk_spec, "", {}};
  disk.disk_spec.tracks[1] = tw::uniform_track(0, 1, 8, 3);
  return disk;
}

void remove_sector(tw::DiskSpec& disk, int track, int r) {
  auto& sectors = disk.tracks.at(track).sectors;
  sectors.erase(std::remove_if(sectors.begin(), sectors.end(),
                               [r](const tw::SectorSpec& s) { return s.id.r == r; }),
                sectors.end());
}

Bytes& fat_of(tw::DiskSpec& disk) {
  return tw::find_sector(disk, dd::kSystemTrack, dd::kFatSector)->data;
}

// --- Case names --------------------------------------------------------------------
// Every case type of a parameterised test has a name_of(): the last part of
// its test's name, and what a failure prints for it, the same on every run.

template <typename Case>
requires requires(const Case& c) { name_of(c); }
void PrintTo(const Case& c, std::ostream* os) { *os << name_of(c); }

std::string hex_byte(unsigned value) {
  const char* digits = "0123456789ABCDEF";
  return {digits[(value >> 4) & 15], digits[value & 15]};
}

// --- Whole images ------------------------------------------------------------------

TEST(Tool, SampleImageYieldsEveryFile) {
  const Bytes image = tw::sample_image().bytes;
  const tw::DiskAFiles a = tw::sample_disk_a_files(1);
  const tw::DiskBFiles b = tw::sample_disk_b_files(2);
  Outcome expected;
  expected.out = kDiskA +
                 "cutting ... PROG\n"
                 "cutting ... FMDRV\n"
                 "cutting ... FMDRV2\n" +
                 kDiskB +
                 "cutting ... ADPCM\n"
                 "cutting ... MOPEN\n"
                 "cutting ... MOPEN2\n"
                 "cutting ... MEND\n"
                 "cutting ... MEND2\n"
                 "cutting ... MBADE\n" +
                 kDiskCOrD +
                 "cutting ... OPENING    size =  5000\n"
                 "cutting ... STAGE1     size =  2042\n"
                 "cutting ... STAGE2     size =   300\n"
                 "cutting ... BOSS       size = 12000\n"
                 "cutting ... ENDING     size =  4090\n" +
                 kDiskCOrD +
                 "cutting ... VOICE1     size =   700\n"
                 "cutting ... VOICE2     size =  9000\n"
                 "cutting ... EFFECT     size =     1\n"
                 "cutting ... SOUNDTEST   size =  3500\n"
                 "cutting ... STAFF      size =  1700\n" +
                 kDone;
  expected.files = {{"PROG", a.prog},   {"FMDRV", a.fmdrv}, {"FMDRV2", a.fmdrv2},
                    {"ADPCM", b.adpcm}, {"MOPEN", b.mopen}, {"MOPEN2", b.mopen2},
                    {"MEND", b.mend},   {"MEND2", b.mend2}, {"MBADE", b.mbade}};
  for (const char disk : {'C', 'D'}) {
    for (const tw::FatFile& f : tw::sample_fat_files(disk, disk == 'C' ? 3 : 4)) {
      expected.files[std::string(f.name.begin(), f.name.end())] = f.data;
    }
  }
  ASSERT_EQ(expected.files.size(), 19u);
  expect_outcome(run_tool(image), expected, image);
}

// Disks by letter, X for one the tool does not know; each disk of a case
// has its own contents, so a disk stored twice shows which copy won.
struct OrderCase {
  const char* disks;
};
std::string name_of(const OrderCase& c) { return c.disks[0] == '\0' ? "none" : c.disks; }

class DiskOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(DiskOrder, EachDiskIsHandledInFileOrder) {
  std::vector<Disk> disks;
  std::uint32_t seed = 10;
  for (const char* p = GetParam().disks; *p != '\0'; ++p, ++seed) {
    switch (*p) {
      case 'A':
        disks.push_back(make_a(seed));
        break;
      case 'B':
        disks.push_back(make_b(seed));
        break;
      case 'C':
        disks.push_back(make_c(seed));
        break;
      case 'D':
        disks.push_back(make_d(seed));
        break;
      default:
        disks.push_back(make_unknown(seed));
        break;
    }
  }
  const Bytes image = image_of(disks);
  expect_outcome(run_tool(image), completed(disks), image);
}

INSTANTIATE_TEST_SUITE_P(Tool, DiskOrder,
                         ::testing::Values(OrderCase{""}, OrderCase{"X"}, OrderCase{"ABCD"},
                                           OrderCase{"DCBA"}, OrderCase{"BXA"}, OrderCase{"CA"},
                                           OrderCase{"AA"}, OrderCase{"BB"}, OrderCase{"CXC"},
                                           OrderCase{"DBXCA"}),
                         CaseName());

// --- Recognition ---------------------------------------------------------------------

struct RecognitionCase {
  const char* what;
  char kind;  // 'A' or 'C': the disk the change is made on
  std::function<void(tw::DiskSpec&)> change;
  bool recognised;
};
std::string name_of(const RecognitionCase& c) { return c.what; }

class Recognition : public ::testing::TestWithParam<RecognitionCase> {};

// The disk is followed by a disk B, which must come out the same whether
// or not the first disk was passed over.
TEST_P(Recognition, DiskIsHandledOrPassedOverSilently) {
  const RecognitionCase& c = GetParam();
  Disk first = c.kind == 'A' ? make_a(20) : make_fat({{"FIRST", tw::pattern(21, 2'500)}}, 20);
  c.change(first.disk_spec);
  if (!c.recognised) {
    first.out.clear();
    first.files.clear();
  }
  const std::vector<Disk> disks{first, make_b(22)};
  const Bytes image = image_of(disks);
  expect_outcome(run_tool(image), completed(disks), image);
}

void set_track1_counts_to_zero(tw::DiskSpec& d) {
  for (tw::SectorSpec& s : d.tracks.at(1).sectors) s.sector_count = 0;
}

INSTANTIATE_TEST_SUITE_P(
    Tool, Recognition,
    ::testing::Values(
        RecognitionCase{"plain_a", 'A', [](tw::DiskSpec&) {}, true},
        RecognitionCase{"plain_c", 'C', [](tw::DiskSpec&) {}, true},
        RecognitionCase{"marker_sector_of_10_bytes", 'A',
                        [](tw::DiskSpec& d) { tw::find_sector(d, 0, 15)->data.resize(10); }, true},
        RecognitionCase{"track1_of_17_sectors", 'C',
                        [](tw::DiskSpec& d) { d.tracks[1] = tw::uniform_track(0, 1, 17, 1); },
                        true},
        RecognitionCase{"track1_of_26_sectors", 'C',
                        [](tw::DiskSpec& d) { d.tracks[1] = tw::uniform_track(0, 1, 26, 1); },
                        true},
        // A count of 0 never ends the listing, which runs on into track 2
        // until 16 IDs are listed.
        RecognitionCase{"track1_of_5_sectors_all_counting_0", 'C',
                        [](tw::DiskSpec& d) {
                          d.tracks[1] = tw::uniform_track(0, 1, 5, 1);
                          set_track1_counts_to_zero(d);
                        },
                        true},
        RecognitionCase{"track1_of_16_sectors_all_counting_0", 'C', set_track1_counts_to_zero,
                        true},
        RecognitionCase{"track1_absent", 'A', [](tw::DiskSpec& d) { d.tracks.erase(1); }, false},
        RecognitionCase{"track1_of_4_sectors", 'A',
                        [](tw::DiskSpec& d) { d.tracks[1] = tw::uniform_track(0, 1, 4, 3); },
                        false},
        RecognitionCase{"track1_of_6_sectors", 'A',
                        [](tw::DiskSpec& d) { d.tracks[1] = tw::uniform_track(0, 1, 6, 3); },
                        false},
        RecognitionCase{"track1_of_15_sectors", 'C',
                        [](tw::DiskSpec& d) { d.tracks[1] = tw::uniform_track(0, 1, 15, 1); },
                        false},
        RecognitionCase{"track0_absent", 'A', [](tw::DiskSpec& d) { d.tracks.erase(0); }, false},
        RecognitionCase{"marker_sector_missing", 'A',
                        [](tw::DiskSpec& d) { remove_sector(d, 0, 15); }, false},
        RecognitionCase{"marker_sector_of_size_code_2", 'A',
                        [](tw::DiskSpec& d) { tw::find_sector(d, 0, 15)->id.n = 2; }, false},
        RecognitionCase{"marker_sector_on_side_1", 'A',
                        [](tw::DiskSpec& d) { tw::find_sector(d, 0, 15)->id.h = 1; }, false},
        RecognitionCase{"marker_c", 'A',
                        [](tw::DiskSpec& d) { tw::find_sector(d, 0, 15)->data[9] = 'C'; }, false},
        RecognitionCase{"marker_lower_case_a", 'A',
                        [](tw::DiskSpec& d) { tw::find_sector(d, 0, 15)->data[9] = 'a'; }, false},
        RecognitionCase{"marker_one_byte_early", 'A',
                        [](tw::DiskSpec& d) {
                          auto& data = tw::find_sector(d, 0, 15)->data;
                          data[8] = 'A';
                          data[9] = ' ';
                        },
                        false},
        // The listing of track 1 has just put the head byte of its third
        // sector at byte 9 of the buffer: an 'A' there must not count for a
        // marker sector that stops short of it.
        RecognitionCase{"marker_sector_of_9_bytes", 'A',
                        [](tw::DiskSpec& d) {
                          tw::find_sector(d, 0, 15)->data.resize(9);
                          d.tracks.at(1).sectors.at(2).id.h = 'A';
                        },
                        false}),
    CaseName());

// A first table byte of 0xE9 with an odd first directory byte marks a disk
// that is not one of ours.
struct ForeignCase {
  std::uint8_t fat0;
  const char* first_name;
  bool handled;
  const char* windows_name = nullptr;  // where it differs
};
std::string name_of(const ForeignCase& c) {
  return "table_" + hex_byte(c.fat0) + "_directory_" +
         hex_byte(static_cast<unsigned char>(c.first_name[0]));
}

class ForeignDisk : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignDisk, E9AndAnOddFirstByteArePassedOver) {
  const ForeignCase& c = GetParam();
  tw::FatDiskOptions options;
  options.fat0 = c.fat0;
  Disk disk = make_fat({{c.first_name, tw::pattern(30, 1'000)}, {"SECOND", tw::pattern(31, 10)}},
                       30, options);
  if (!c.handled) {
    disk.out.clear();
    disk.files.clear();
  } else if (tunerip::testing::kToolOnWindows && c.windows_name != nullptr) {
    disk.files[c.windows_name] = disk.files.extract(c.first_name).mapped();
  }
  const Bytes image = image_of({disk});
  expect_outcome(run_tool(image), completed({disk}), image);
}

INSTANTIATE_TEST_SUITE_P(Tool, ForeignDisk,
                         ::testing::Values(ForeignCase{0xE9, "A", false},  // 0x41
                                           ForeignCase{0xE9, "B", true},   // 0x42
                                           ForeignCase{0xE9, "\x83\x54", false},
                                           ForeignCase{0xE9, "\x82\x9F", true, "ぁ"},
                                           ForeignCase{0xE8, "A", true},
                                           ForeignCase{0xEB, "A", true},
                                           ForeignCase{0x69, "A", true}),
                         CaseName());

// --- Fixed runs that fall short ----------------------------------------------------

struct ShortRunCase {
  const char* what;
  std::function<void(tw::DiskSpec&)> damage;
  bool after_another_b;     // an earlier disk B left its files in the buffer
  std::size_t adpcm_bytes;  // how much of ADPCM still comes from the disk
};
std::string name_of(const ShortRunCase& c) { return c.what; }

class ShortRun : public ::testing::TestWithParam<ShortRunCase> {};

// ADPCM keeps its size; from where the run stopped on it holds zeros, not
// what an earlier disk left in the buffer, and a warning names it.
TEST_P(ShortRun, FileKeepsItsSizeWithZerosFromTheGapOn) {
  const ShortRunCase& c = GetParam();
  Disk damaged = make_b(41);
  c.damage(damaged.disk_spec);
  damaged.files["ADPCM"] =
      join(slice(damaged.files["ADPCM"], 0, c.adpcm_bytes), Bytes(69'632 - c.adpcm_bytes, 0));
  damaged.err = partly_read("ADPCM");

  std::vector<Disk> disks;
  if (c.after_another_b) disks.push_back(make_b(40));
  disks.push_back(damaged);
  const Bytes image = image_of(disks);
  expect_outcome(run_tool(image), completed(disks), image);
}

// ADPCM covers tracks 52 to 64 and part of 65; track 60 starts 8 tracks of
// 5 sectors of 1,024 bytes into it.
constexpr std::size_t kTrack60 = std::size_t{8} * 5 * 1'024;

INSTANTIATE_TEST_SUITE_P(
    Tool, ShortRun,
    ::testing::Values(
        ShortRunCase{"track60_absent_after_disk_b", [](tw::DiskSpec& d) { d.tracks.erase(60); },
                     true, kTrack60},
        ShortRunCase{"track60_absent_alone", [](tw::DiskSpec& d) { d.tracks.erase(60); }, false,
                     kTrack60},
        ShortRunCase{"short_sector",
                     [](tw::DiskSpec& d) { tw::find_sector(d, 60, 1)->data.resize(100); }, true,
                     kTrack60 + 100},
        ShortRunCase{"sector_of_size_code_2",
                     [](tw::DiskSpec& d) { tw::find_sector(d, 60, 3)->id.n = 2; }, true,
                     kTrack60 + std::size_t{2} * 1'024},
        ShortRunCase{"last_sector_missing", [](tw::DiskSpec& d) { remove_sector(d, 65, 3); }, true,
                     69'632 - 1'024}),
    CaseName());

// --- --salvage ----------------------------------------------------------------------

struct SalvageCase {
  const char* what;
  std::function<Disk()> disk;  // the damaged disk, its files as the writer's data
  std::string file;            // the damaged file
  std::size_t from;            // where the damaged sector's bytes start in the file
  std::size_t to;              // where they end: zeros up to here with --salvage
  std::size_t plain_to;        // and without, up to where the next read starts
};
std::string name_of(const SalvageCase& c) { return c.what; }

class Salvage : public ::testing::TestWithParam<SalvageCase> {};

// With --salvage a missing or short sector costs the file only its own
// bytes: every other sector of the run or cluster gives its own. The
// warning and the status are those of a run without it, which stays as
// it was.
TEST_P(Salvage, MissingSectorCostsOnlyItsOwnBytes) {
  const SalvageCase& c = GetParam();
  const Disk disk = c.disk();
  const Bytes image = image_of({disk});
  const Bytes& data = disk.files.at(c.file);
  for (const bool salvage : {false, true}) {
    SCOPED_TRACE(salvage ? "--salvage" : "without");
    Disk expected = disk;
    const std::size_t to = salvage ? c.to : c.plain_to;
    expected.files[c.file] = join(join(slice(data, 0, c.from), Bytes(to - c.from, 0)),
                                  slice(data, to, data.size() - to));
    expected.err = partly_read(c.file);
    RunSetup setup;
    if (salvage) setup.args = std::vector<std::string>{"--salvage", "disk.d88"};
    expect_outcome(run_tool(image, setup), completed({expected}), image);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tool, Salvage,
    ::testing::Values(SalvageCase{"adpcm_lacks_its_first_sector",
                                  [] {
                                    Disk d = make_b(45);
                                    remove_sector(d.disk_spec, 52, 1);
                                    return d;
                                  },
                                  "ADPCM", 0, 1'024, 69'632},
                      SalvageCase{"adpcm_has_a_short_sector_in_the_middle",
                                  [] {
                                    Disk d = make_b(46);
                                    tw::find_sector(d.disk_spec, 60, 1)->data.resize(100);
                                    return d;
                                  },
                                  "ADPCM", kTrack60 + 100, kTrack60 + 1'024, 69'632},
                      // Cluster 8 is sectors 1 to 8 of track 4; its third sector holds
                      // bytes 512 to 767 of the cluster, the file's from 506 on.
                      SalvageCase{"cluster_lacks_its_third_sector",
                                  [] {
                                    Disk d = make_fat({{"DATA", tw::pattern(47, 3'000)}}, 47);
                                    remove_sector(d.disk_spec, 4, 3);
                                    return d;
                                  },
                                  "DATA", 2 * 256 - kFileHeader, 3 * 256 - kFileHeader,
                                  kCluster - kFileHeader}),
    CaseName());

// --- Directory disks -----------------------------------------------------------------

TEST(Tool, DirectoryEntriesAndNames) {
  const Bytes abc = tw::pattern(50, 100);
  const Bytes nine = tw::pattern(51, 300);
  const Bytes cut_at_nul = tw::pattern(53, 258);
  const Bytes dup1 = tw::pattern(54, 40);
  const Bytes dup2 = tw::pattern(55, 4'100);
  Disk disk = make_fat({{"ABC", abc},
                        {std::string("\0GONE", 5), tw::pattern(56, 10)},
                        {"NINEBYTES", nine},
                        {"EMPTY", {}},
                        {std::string("AB\0CD", 5), cut_at_nul},
                        {"DUP", dup1},
                        {"DUP", dup2},
                        {"\xFF"
                         "END",
                         tw::pattern(57, 10)},
                        {"LATE", tw::pattern(58, 10)}},
                       50);
  Outcome expected;
  expected.out = kDiskCOrD + directory_line("ABC", 100) + directory_line("NINEBYTES", 300) +
                 directory_line("EMPTY", 0) + directory_line("AB", 258) +
                 directory_line("DUP", 40) + directory_line("DUP", 4'100) + kDone;
  expected.files = {
      {"ABC", abc}, {"NINEBYTES", nine}, {"EMPTY", {}}, {"AB", cut_at_nul}, {"DUP", dup2}};
  const Bytes image = image_of({disk});
  expect_outcome(run_tool(image), expected, image);
}

// Within one run and one folder no file is replaced by the file of a
// different name on the disk: where two disk names give one output name
// (the separator rule, the Windows rules, a folder that ignores case, as
// NTFS does on Windows) the later gets " (2)", " (3)" and so on, the
// smallest not yet written and not refused (a folder, an image), before
// its last dot. A disk name seen again replaces its own earlier file; so
// does any file that was there before the run. A dry run numbers alike.
TEST(Tool, DifferentDiskNamesOfOneOutputNameAreKeptApart) {
  struct Written {
    std::string shown;  // in the progress line
    std::string file;   // the file's name where the tool runs
  };
  struct Case {
    const char* what;
    std::vector<std::string> entries;
    std::vector<Written> lines;  // one for each entry, in order
    Files before;
    std::vector<std::string> folders = {};  // there before the run
    const char* image_name = nullptr;       // the image's, where not the usual one
    bool keep_old = false;                  // -k: `before` is kept where not the run's
  };
  using tunerip::testing::host_name;
  const bool windows = tunerip::testing::kToolOnWindows;
  // A name the Windows run numbers and a POSIX run does not.
  auto case_only = [&](const std::string& shown) {
    return Written{windows ? shown + " (2)" : shown, windows ? shown + " (2)" : shown};
  };
  const Case cases[] = {
      {"case", {"abc", "ABC"}, {{"abc", "abc"}, case_only("ABC")}, {}},
      // The lines name the files as they are created.
      {"device names",
       {"con", "CON"},
       {{host_name("con", "_con"), host_name("con", "_con")},
        {host_name("CON", "_CON (2)"), host_name("CON", "_CON (2)")}},
       {}},
      {"device names with an extension",
       {"con.x", "CON.X"},
       {{host_name("con.x", "_con.x"), host_name("con.x", "_con.x")},
        {host_name("CON.X", "_CON (2).X"), host_name("CON.X", "_CON (2).X")}},
       {}},
      {"a colon", {"X:1", "X_1"}, {{"X_1", "X_1"}, {"X_1 (2)", "X_1 (2)"}}, {}},
      {"a slash", {"A/B", "A_B"}, {{"A_B", "A_B"}, {"A_B (2)", "A_B (2)"}}, {}},
      {"three of one name",
       {"X:1.B", "X_1.B", "X\\1.B"},
       {{"X_1.B", "X_1.B"}, {"X_1 (2).B", "X_1 (2).B"}, {"X_1 (3).B", "X_1 (3).B"}},
       {}},
      {"one name twice", {"DUP", "DUP"}, {{"DUP", "DUP"}, {"DUP", "DUP"}}, {}},
      {"a name again after its number",
       {"abc", "ABC", "ABC"},
       {{"abc", "abc"}, case_only("ABC"), case_only("ABC")},
       {}},
      {"a file from before the run",
       {"X:1", "X_1"},
       {{"X_1", "X_1"}, {"X_1 (2)", "X_1 (2)"}},
       {{"X_1", tw::pattern(149, 30)}}},
      {"a folder at the numbered name",
       {"A/B", "A_B", "A:B"},
       {{"A_B", "A_B"}, {"A_B (3)", "A_B (3)"}, {"A_B (4)", "A_B (4)"}},
       {},
       {"A_B (2)"}},
      {"the image at the numbered name",
       {"A/B", "A_B"},
       {{"A_B", "A_B"}, {"A_B (3)", "A_B (3)"}},
       {},
       {},
       "A_B (2)"},
      // -k: the run replaces its own files, and a number passes by a file
      // from before the run as it passes by a folder.
      {"one name twice, -k",
       {"DUP", "DUP"},
       {{"DUP", "DUP"}, {"DUP", "DUP"}},
       {},
       {},
       nullptr,
       true},
      {"a file from before the run at the numbered name, -k",
       {"A/B", "A_B"},
       {{"A_B", "A_B"}, {"A_B (3)", "A_B (3)"}},
       {{"A_B (2)", tw::pattern(148, 30)}},
       {},
       nullptr,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < c.entries.size(); ++i)
      entries.push_back({c.entries[i], tw::pattern(static_cast<std::uint32_t>(140 + i), 20 + i)});
    Disk disk = make_fat(entries, 140);
    Outcome expected;
    expected.out = kDiskCOrD;
    // A file written again holds the bytes of its last entry.
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      expected.out += directory_line(c.lines[i].shown, entries[i].data.size());
      expected.files[c.lines[i].file] = entries[i].data;
    }
    expected.out += kDone;
    RunSetup setup;
    setup.files = c.before;
    setup.folders = c.folders;
    for (const std::string& folder : c.folders) expected.files[folder + "/"] = {};
    // What the run does not write over stays.
    for (const auto& [name, bytes] : c.before) expected.files.try_emplace(name, bytes);
    if (c.image_name != nullptr) setup.image_name = c.image_name;
    setup.args = std::vector<std::string>{setup.image_name};
    if (c.keep_old) setup.args->insert(setup.args->begin(), "-k");
    const Bytes image = image_of({disk});
    expect_outcome(run_tool(image, setup), expected, image, setup.image_name);
    if (c.folders.empty() && c.image_name == nullptr && !c.keep_old) continue;
    SCOPED_TRACE("dry run");
    setup.args->insert(setup.args->begin(), "-n");
    for (const Written& w : c.lines) expected.files.erase(w.file);
    expect_outcome(run_tool(image, setup), expected, image, setup.image_name);
  }
}

// A one-cluster file MARK after a file PRE that left a full cluster in the
// buffer: the last-cluster mark says how much of MARK's cluster is read;
// the rest of the file is zeros, not PRE's bytes, with a warning. A mark
// that reads nothing leaves a header of zeros: an empty file.
struct MarkCase {
  std::uint8_t mark;
  std::size_t bytes_read;
};
std::string name_of(const MarkCase& c) { return "mark_" + hex_byte(c.mark); }

class LastClusterMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(LastClusterMark, ReadsItsSectorsOfTheLastCluster) {
  const MarkCase& c = GetParam();
  const Bytes pre = tw::pattern(70, kCluster - kFileHeader);
  const Bytes own = tw::pattern(71, kCluster - kFileHeader);
  Disk disk = make_fat({{"PRE", pre}, {"MARK", own}}, 70);
  fat_of(disk.disk_spec)[kFirstFileCluster + 1] = c.mark;
  const Bytes mark_file = c.bytes_read == 0 ? Bytes{}
                                            : join(slice(own, 0, c.bytes_read - kFileHeader),
                                                   Bytes(kCluster - c.bytes_read, 0));
  Outcome expected;
  expected.out = kDiskCOrD + directory_line("PRE", pre.size()) +
                 directory_line("MARK", mark_file.size()) + kDone;
  expected.files = {{"PRE", pre}, {"MARK", mark_file}};
  if (c.bytes_read < kCluster) {
    expected.err = partly_read("MARK");
    expected.status = kExitFailure;
  }
  const Bytes image = image_of({disk});
  expect_outcome(run_tool(image), expected, image);
}

INSTANTIATE_TEST_SUITE_P(Tool, LastClusterMark,
                         ::testing::Values(MarkCase{.mark = 0xC1, .bytes_read = 256},
                                           MarkCase{.mark = 0xC3, .bytes_read = 768},
                                           MarkCase{.mark = 0xCB, .bytes_read = 768},
                                           MarkCase{.mark = 0xC7, .bytes_read = 1'792},
                                           MarkCase{.mark = 0xC8, .bytes_read = 2'048},
                                           MarkCase{.mark = 0xC0, .bytes_read = 0},
                                           MarkCase{.mark = 0xD0, .bytes_read = 0},
                                           MarkCase{.mark = 0xFE, .bytes_read = 1'536},
                                           MarkCase{.mark = 0xFF, .bytes_read = 1'792}),
                         CaseName());

TEST(Tool, HeaderLengthDecidesTheFileSize) {
  // Bytes past the header length are not written. A length that runs past
  // the chain takes the rest of the sectors read and then zeros, not the
  // bytes FULL left in the buffer, and the file is named in a warning.
  const Bytes data = tw::pattern(75, 1'000);
  const Bytes full = tw::pattern(76, kCluster - kFileHeader);
  Disk disk = make_fat({{"SHORT", data}, {"FULL", full}, {"LONG", data}}, 75);
  tw::find_sector(disk.disk_spec, 4, 1)->data[3] = 10;  // SHORT: cluster 8, length 0x03 0x0A
  tw::find_sector(disk.disk_spec, 5, 1)->data[2] = 4;   // LONG: cluster 10, length 0x04 0xE8
  Bytes long_file = data;
  const Bytes fourth_sector = tw::find_sector(disk.disk_spec, 5, 4)->data;
  long_file.insert(long_file.end(), fourth_sector.begin() + 1'000 + 6 - 768, fourth_sector.end());
  long_file.resize(1'256, 0);
  Outcome expected;
  expected.out = kDiskCOrD + directory_line("SHORT", 778) + directory_line("FULL", full.size()) +
                 directory_line("LONG", 1'256) + kDone;
  expected.err = partly_read("LONG");
  expected.status = kExitFailure;
  expected.files = {{"SHORT", slice(data, 0, 778)}, {"FULL", full}, {"LONG", long_file}};
  const Bytes image = image_of({disk});
  expect_outcome(run_tool(image), expected, image);
}

// Chains that loop end at the first cluster seen again; the file is
// written with its header length and the next entry follows. NEXT lacks
// its fourth cluster, so its end is zeros, with a warning.
struct LoopCase {
  const char* what;
  std::size_t length;
  int loop_from;  // index in LOOP's chain whose link goes back
  int loop_to;
};
std::string name_of(const LoopCase& c) { return c.what; }

class LoopingChain : public ::testing::TestWithParam<LoopCase> {};

TEST_P(LoopingChain, EndsAtTheFirstRepeat) {
  const LoopCase& c = GetParam();
  const Bytes data = tw::pattern(80, c.length);
  const Bytes next = tw::pattern(81, 7'000);
  Disk disk = make_fat({{"LOOP", data}, {"NEXT", next}}, 80);
  fat_of(disk.disk_spec)[kFirstFileCluster + c.loop_from] =
      static_cast<std::uint8_t>(kFirstFileCluster + c.loop_to);
  const int loop_clusters = static_cast<int>((kFileHeader + c.length + kCluster - 1) / kCluster);
  const dd::ClusterPlace gone = dd::cluster_place(kFirstFileCluster + loop_clusters + 3);
  for (int r = gone.r; r < gone.r + 8; ++r) remove_sector(disk.disk_spec, gone.track, r);
  const std::size_t own = 3 * kCluster - kFileHeader;
  disk.files["NEXT"] = join(slice(next, 0, own), Bytes(next.size() - own, 0));
  disk.err = partly_read("NEXT");
  const Bytes image = image_of({disk});
  expect_outcome(run_tool(image), completed({disk}), image);
}

INSTANTIATE_TEST_SUITE_P(
    Tool, LoopingChain,
    ::testing::Values(
        LoopCase{.what = "onto_itself", .length = 1'000, .loop_from = 0, .loop_to = 0},
        LoopCase{.what = "back_to_first", .length = 5'000, .loop_from = 2, .loop_to = 0},
        LoopCase{.what = "back_to_middle", .length = 5'000, .loop_from = 2, .loop_to = 1}),
    CaseName());

// The buffer holds 160 clusters. A longer chain, whether its 161st cluster
// is another link or the last one, must end there: the table and the
// directory lie right behind the buffer, so the next entry comes out whole
// only if neither was overwritten.
TEST(Tool, ChainLongerThanTheBufferEnds) {
  for (const std::size_t length : {std::size_t{161}, std::size_t{252}}) {
    SCOPED_TRACE(length);
    std::vector<int> chain;
    for (int k = 2; chain.size() < length; ++k) {
      if (k != 74 && k != 75) chain.push_back(k);
    }
    tw::FatFile big;
    big.name = text("BIG");
    big.data = tw::pattern(90, 65'535);
    big.clusters = chain;
    big.last_mark = 0xC8;
    tw::FatFile after;
    after.name = text("AFTER");
    after.data = tw::pattern(91, 300);
    after.clusters = {1};
    const Disk disk{tw::fat_disk({big, after}, 90),
                    kDiskCOrD + directory_line("BIG", 65'535) + directory_line("AFTER", 300),
                    {{"BIG", big.data}, {"AFTER", after.data}}};
    const Bytes image = image_of({disk});
    expect_outcome(run_tool(image), completed({disk}), image);
  }
}

TEST(Tool, MissingClusterGivesZeros) {
  // Both files lie in clusters 8 and 9 (sectors 1 to 8 and 9 to 16 of
  // track 4); the second disk lacks cluster 9, so the end of TWO is zeros,
  // not what ONE left in the buffer.
  const Bytes first = tw::pattern(100, 3'000);
  const Bytes second = tw::pattern(101, 3'000);
  const Disk one = make_fat({{"ONE", first}}, 100);
  Disk two = make_fat({{"TWO", second}}, 101);
  for (int r = 9; r <= 16; ++r) remove_sector(two.disk_spec, 4, r);
  const std::size_t own = kCluster - kFileHeader;
  two.files["TWO"] = join(slice(second, 0, own), Bytes(first.size() - own, 0));
  two.err = partly_read("TWO");
  const std::vector<Disk> disks{one, two};
  const Bytes image = image_of(disks);
  expect_outcome(run_tool(image), completed(disks), image);
}

// A second directory disk whose table and directory cannot be read in full
// never replays the first disk's entries: what was not read is empty.
TEST(Tool, DirectoryNotReadInFullIsEmptyThere) {
  // 20 entries on the first disk, 16 on the second: the second disk's
  // entries fill directory sector 1, and its end mark is in sector 2.
  std::vector<Entry> first_entries;
  std::vector<Entry> second_entries;
  for (std::uint32_t i = 0; i < 20; ++i) {
    first_entries.push_back(
        {std::string("F").append(std::to_string(i)), tw::pattern(110 + i, 100)});
    if (i < 16)
      second_entries.push_back(
          {std::string("S").append(std::to_string(i)), tw::pattern(140 + i, 100)});
  }
  const Disk first = make_fat(first_entries, 110);
  struct Case {
    const char* what;
    std::function<void(Disk&)> damage;
  };
  const Case cases[] = {
      {"system track absent",
       [](Disk& d) {
         d.disk_spec.tracks.erase(dd::kSystemTrack);
         d.out = kDiskCOrD;
         d.files.clear();
       }},
      {"directory sector 2 missing",
       [](Disk& d) { remove_sector(d.disk_spec, dd::kSystemTrack, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Disk second = make_fat(second_entries, 140);
    c.damage(second);
    second.err = kSystemAreaShort;
    const std::vector<Disk> disks{first, second};
    const Bytes image = image_of(disks);
    expect_outcome(run_tool(image), completed(disks), image);
  }
}

// --- Files that cannot be made -----------------------------------------------------

// A file-size limit makes the write of one output fail for real, and the
// tool is left to cope with SIGXFSZ itself. The files before the failing
// one are whole and nothing after it is written; the failing file leaves
// nothing behind, neither under its name nor under a temporary one, and a
// file of that name from an earlier run stays as it was.
TEST(Tool, WriteFailureEndsTheRun) {
  struct Case {
    const char* what;
    std::vector<Disk> disks;
    Files before;  // in the folder before the run
    Outcome expected;
  };
  constexpr rlim_t kLimit = 5'000;
  const Disk a = make_a(120);
  const Disk b = make_b(121);
  const Bytes small = tw::pattern(122, 1'000);
  const Bytes big = tw::pattern(123, 9'000);
  const Bytes old_big = tw::pattern(124, 7'000);
  const Disk c = make_fat({{"SMALL", small}, {"BIG", big}, {"AFTER", tw::pattern(125, 10)}}, 122);
  const Disk d = make_d(127);
  const Files a_files = a.files;
  auto with_a = [&](Files more) {
    more.insert(a_files.begin(), a_files.end());
    return more;
  };
  const std::string c_out =
      kDiskCOrD + directory_line("SMALL", 1'000) + directory_line("BIG", 9'000);
  // What a Windows tool under wine says of a write past the limit.
  const std::string too_large = system_text(EFBIG, "General failure");
  const std::string adpcm_err = kCannotWrite + detail("ADPCM", too_large);
  const std::string big_err = kCannotWrite + detail("BIG", too_large);
  const Case cases[] = {
      {"fixed file",
       {a, b, c},
       {},
       {a.out + kDiskB + fixed_line("ADPCM"), adpcm_err, kExitFailure, a_files}},
      {"fixed file over an earlier one",
       {a, b, c},
       {{"ADPCM", old_big}},
       {a.out + kDiskB + fixed_line("ADPCM"), adpcm_err, kExitFailure,
        with_a({{"ADPCM", old_big}})}},
      {"directory file",
       {a, c, d},
       {},
       {a.out + c_out, big_err, kExitFailure, with_a({{"SMALL", small}})}},
      {"directory file over an earlier one",
       {a, c, d},
       {{"BIG", old_big}, {"SMALL", old_big}},
       {a.out + c_out, big_err, kExitFailure, with_a({{"SMALL", small}, {"BIG", old_big}})}},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.what);
    const Bytes image = image_of(test_case.disks);
    RunSetup setup;
    setup.file_size_limit = kLimit;
    setup.files = test_case.before;
    expect_outcome(run_tool(image, setup), test_case.expected, image);
  }
}

// A name the tool refuses is passed over with a warning and the line that
// says why, and the run goes on with the next file: status 1. A fixed
// file's line comes before it is created, a directory file's after the
// create is tried: both come before the warning. A dry run says the same.
TEST(Tool, FileWhoseNameIsRefusedIsPassedOver) {
  struct Case {
    const char* what;
    std::vector<Disk> disks;
    std::vector<std::string> folders;
    std::string out;
    std::string refused;  // the name as shown
    const char* reason;
    Files files;  // what the real run writes, the folders included
    // With -k: files there before the run, which it keeps (in `files`).
    Files old = {};
  };
  const Disk a = make_a(130);
  const Disk b = make_b(131);
  const Bytes one = tw::pattern(132, 700);
  const Bytes three = tw::pattern(134, 10);
  const Bytes old = tw::pattern(135, 7);
  auto directory_with = [&](const std::string& second) {
    return make_fat({{"ONE", one}, {second, tw::pattern(133, 10)}, {"THREE", three}}, 132);
  };
  auto with = [](Files files, const Files& more) {
    files.insert(more.begin(), more.end());
    return files;
  };
  Files a_but_fmdrv = a.files;
  a_but_fmdrv.erase("FMDRV");
  // The disk with `second` between ONE and THREE, as its lines show it.
  auto c_out = [](const std::string& second) {
    return kDiskCOrD + directory_line("ONE", 700) + directory_line(second, 10) +
           directory_line("THREE", 10);
  };
  const Files c_files = with(a.files, {{"ONE", one}, {"THREE", three}});
  const Case cases[] = {
      {"fixed file is a folder",
       {a, b},
       {"FMDRV"},
       a.out + b.out,
       "FMDRV",
       "is a folder",
       with(with(a_but_fmdrv, b.files), {{"FMDRV/", {}}})},
      {"directory file is a folder",
       {directory_with("TWO"), a},
       {"TWO"},
       c_out("TWO") + a.out,
       "TWO",
       "is a folder",
       with(c_files, {{"TWO/", {}}})},
      {"empty name",
       {directory_with(" TWO"), a},
       {},
       c_out("") + a.out,
       "",
       "not a valid file name",
       c_files},
      {"name of the folder itself",
       {directory_with("."), a},
       {},
       c_out(".") + a.out,
       ".",
       "not a valid file name",
       c_files},
      {"name of the parent folder",
       {directory_with(".."), a},
       {},
       c_out("..") + a.out,
       "..",
       "not a valid file name",
       c_files},
      {"name of the image",
       {directory_with("disk.d88"), a},
       {},
       c_out("disk.d88") + a.out,
       "disk.d88",
       "would replace the image",
       c_files},
      // -k: a file from before the run keeps its name.
      {"fixed file from before the run, -k",
       {a, b},
       {},
       a.out + b.out,
       "FMDRV",
       "exists",
       with(with(a_but_fmdrv, b.files), {{"FMDRV", old}}),
       {{"FMDRV", old}}},
      {"directory file from before the run, -k",
       {directory_with("TWO"), a},
       {},
       c_out("TWO") + a.out,
       "TWO",
       "exists",
       with(c_files, {{"TWO", old}}),
       {{"TWO", old}}},
  };
  for (const Case& test_case : cases) {
    for (const bool dry : {false, true}) {
      SCOPED_TRACE(std::string(test_case.what) + (dry ? ", dry run" : ""));
      const Bytes image = image_of(test_case.disks);
      RunSetup setup;
      setup.folders = test_case.folders;
      setup.files = test_case.old;
      setup.args = std::vector<std::string>{"disk.d88"};
      if (dry) setup.args->insert(setup.args->begin(), "-n");
      if (!test_case.old.empty()) setup.args->insert(setup.args->begin(), "-k");
      Outcome expected{test_case.out + kDone,
                       not_written(test_case.refused) + detail(test_case.refused, test_case.reason),
                       kExitFailure, test_case.old};
      for (const std::string& folder : test_case.folders) expected.files[folder + "/"] = {};
      if (!dry) expected.files = test_case.files;
      expect_outcome(run_tool(image, setup), expected, image);
    }
  }
}

// --- Reading the image -------------------------------------------------------------

// The same bytes as a file, through a pipe, as standard input and as a
// file named "-" give the same run, byte for byte: on the sample image and
// on a damaged one (track 60 of disk B absent, a cluster of disk C gone).
TEST(Tool, StreamsGiveWhatTheFileGives) {
  Disk b = make_b(150);
  b.disk_spec.tracks.erase(60);
  Disk c = make_fat({{"ONE", tw::pattern(151, 3'000)}, {"TWO", tw::pattern(152, 500)}}, 151);
  for (int r = 9; r <= 16; ++r) remove_sector(c.disk_spec, 4, r);
  const Bytes damaged = image_of({make_a(153), b, c});

  struct Way {
    const char* what;
    std::vector<std::string> args;
    bool piped;
    std::optional<std::string> input_file;
    std::string image_name = RunSetup{}.image_name;
  };
  const Way ways[] = {
      {"pipe as -", {"-"}, true, {}},
      {"pipe as /dev/stdin", {"/dev/stdin"}, true, {}},
      {"file as standard input", {"-"}, false, RunSetup{}.image_name},
      {"file named -", {"./-"}, false, {}, "-"},
  };
  for (const Bytes& image : {tw::sample_image().bytes, damaged}) {
    const Outcome from_file = run_tool(image);
    ASSERT_TRUE(from_file.out.ends_with(kDone));
    for (const Way& w : ways) {
      SCOPED_TRACE(w.what);
      // A Windows tool knows no /dev.
      if (tunerip::testing::kToolOnWindows && w.args[0].starts_with("/dev/")) continue;
      RunSetup setup;
      setup.image_name = w.image_name;
      setup.args = w.args;
      setup.input_file = w.input_file;
      if (w.piped) setup.piped_input = image;
      Outcome expected = from_file;
      expected.files.erase(RunSetup{}.image_name);
      expect_outcome(run_tool(image, setup), expected, image, setup.image_name);
    }
  }
}

// A stream that never ends is read only as far as the disk index: zeros
// are headers of disks of size 0, all at offset 0, without tracks.
TEST(Tool, EndlessStreamEndsWithTheIndex) {
  RunSetup setup;
  setup.args = std::vector<std::string>{"-"};
  setup.input_file = "/dev/zero";
  const Bytes image;
  expect_outcome(run_tool(image, setup), {kDone, kNothingRecognised, kExitOk, {}}, image);
}

// A failed read of the image ends the run at once with its message: no
// completion message, no file after it; files written before it stay.
TEST(Tool, ReadErrorEndsTheRun) {
  if (tunerip::testing::kToolOnWindows) {
    GTEST_SKIP() << "a preloaded library reaches the reads of a POSIX tool only";
  }
  const Disk a = make_a(160);
  const tw::Image built = tw::build({a.disk_spec, make_b(161).disk_spec});
  struct Case {
    const char* what;
    std::int64_t fault_at;
    Outcome expected;
  };
  // FMDRV and FMDRV2 lie on tracks 79 and 78, which no read before them
  // reaches.
  const std::string read_error = kCannotRead + detail(RunSetup{}.image_name, std::strerror(EIO));
  const Case cases[] = {
      {"at the first byte", 0, {"", read_error, kExitFailure, {}}},
      {"in disk A's track 78",
       built.disks[0].track_offsets.at(78) + 100,
       {kDiskA + fixed_line("PROG"), read_error, kExitFailure, {{"PROG", a.files.at("PROG")}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const tunerip::testing::TempFolder log_folder;
    const std::string log = (log_folder.path() / "faults").string();
    RunSetup setup;
    setup.environment = {{"LD_PRELOAD", TUNERIP_READ_FAULT_SHIM},
                         {"TUNERIP_READ_FAULT_AT", std::to_string(c.fault_at)},
                         {"TUNERIP_READ_FAULT_LOG", log}};
    const Outcome o = run_tool(built.bytes, setup);
    if (!std::filesystem::exists(log)) {
      GTEST_SKIP() << "the tool's reads are out of reach of a preloaded library in this build";
    }
    expect_outcome(o, c.expected, built.bytes);
  }
}

// A file whose first read fails for real: /proc/self/mem at offset 0,
// which no process has mapped.
TEST(Tool, UnreadableFileEndsTheRun) {
  if (tunerip::testing::kToolOnWindows) GTEST_SKIP() << "/proc is Linux's";
  RunSetup setup;
  setup.args = std::vector<std::string>{"/proc/self/mem"};
  const Bytes image = image_of({make_a(170)});
  expect_outcome(run_tool(image, setup),
                 {"", kCannotRead + detail("/proc/self/mem", std::strerror(EIO)), kExitFailure, {}},
                 image);
}

// A download cut short inside the third sector of FMDRV's run: PROG and
// FMDRV2 are whole; FMDRV keeps its size, holding the bytes that arrived
// and zeros after them, and a warning names it.
TEST(Tool, TruncatedImageGivesZerosAndAWarning) {
  Disk a = make_a(180);
  const tw::Image built = tw::build({a.disk_spec});
  ASSERT_EQ(a.disk_spec.tracks.at(79).sectors.at(2).id.r, 3);  // stored third
  constexpr int kArrived = 100;
  const std::int64_t cut =
      built.disks[0].sector_offsets.at(79).at(2) + tunerip::SectorHeader::kSize + kArrived;
  const Bytes image(built.bytes.begin(), built.bytes.begin() + cut);
  // The run skips 2 bytes, then reads sectors 1 and 2 and part of 3.
  const std::size_t kept = 2 * 1'024 + kArrived - 2;
  a.files["FMDRV"] = join(slice(a.files.at("FMDRV"), 0, kept), Bytes(4'096 - kept, 0));
  a.err = partly_read("FMDRV");
  expect_outcome(run_tool(image), completed({a}), image);
}

}  // namespace
