// A file's trace from the reports of its reads: the bytes missing and
// flagged in the file's own offsets, its header's state, the runs of
// sectors it came from and the damaged ones, for a fixed file's run read
// and for a directory file's clusters.
#include "report/file_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "byte_source.h"
#include "d88_writer.h"
#include "disks/disk_code.h"
#include "known_disks.h"

namespace tunerip {
namespace {

constexpr int kSector = 256;
constexpr int kCluster = 8 * kSector;
constexpr std::uint8_t kBad = 0xB0;

SectorId id_of(int c, int h, int r) {
  return SectorId{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
                  static_cast<std::uint8_t>(r), 1};
}

// What a run read of `count` sectors of (track, r from `first_r`) on one
// track reports: each sector sound and whole, unless `damage` says
// otherwise for it (by its place in the run); a missing one ends the run.
struct Damage {
  int at;
  bool missing = false;
  std::uint8_t status = 0;
  int delivered = kSector;
};
std::vector<SectorVisit> run_of(int track, int first_r, int count,
                                const std::vector<Damage>& damage = {}, int last_asked = kSector) {
  std::vector<SectorVisit> report;
  for (int i = 0; i < count; ++i) {
    SectorVisit v{id_of(track / 2, track % 2, first_r + i),
                  track,
                  true,
                  0,
                  kSector,
                  i * kSector,
                  i + 1 == count ? last_asked : kSector,
                  i + 1 == count ? last_asked : kSector};
    bool ends = false;
    for (const Damage& d : damage) {
      if (d.at != i) continue;
      v.found = !d.missing;
      v.status = d.status;
      v.delivered = d.missing ? 0 : d.delivered;
      v.stored_length = d.missing ? 0 : std::max(d.delivered, 0);
      ends = d.missing || d.delivered < v.asked;
    }
    report.push_back(v);
    if (ends) break;
  }
  return report;
}

struct Read {
  std::vector<SectorVisit> visits;
  std::int64_t placed_at;
  std::int64_t limit;
};

struct Case {
  std::string what;
  std::int64_t size;
  int header_size;
  std::vector<Read> reads;
  std::vector<ByteRange> missing;
  std::vector<ByteRange> flagged;
  HeaderState header;
  std::vector<SectorRun> from;
  std::vector<DamagedSector> damaged;
};

using State = DamagedSector::State;

SectorRun run(int track, int r, int count) {
  return SectorRun{track, id_of(track / 2, track % 2, r), count};
}
DamagedSector damaged(int track, int r, State state, std::optional<std::uint8_t> status) {
  return DamagedSector{id_of(track / 2, track % 2, r), state, status};
}

std::vector<Case> cases() {
  // A directory file whose chain is cluster 20 (track 10, sectors 1 to 8)
  // and then cluster 21 (sectors 9 to 16), the last with 4 sectors.
  const std::vector<SectorVisit> cluster20 = run_of(10, 1, 8, {{.at = 0, .status = kBad}});
  const std::vector<SectorVisit> cluster21 = run_of(10, 9, 8, {{.at = 2, .status = kBad}});
  return {
      {"a fixed run read whole, skipping 2 bytes, its second sector flagged",
       2 * kSector - 2,
       0,
       {{run_of(4, 1, 2, {{.at = 1, .status = kBad}}), -2, 2 * kSector}},
       {},
       {{kSector - 2, 2 * kSector - 2}},
       HeaderState::kNone,
       {run(4, 1, 2)},
       {damaged(4, 2, State::kFlagged, kBad)}},
      {"a fixed run stopped by a missing sector",
       1'000,
       0,
       {{run_of(4, 1, 4, {{.at = 2, .missing = true}}, 1'000 - 3 * kSector), 0, 1'000}},
       {{2 * kSector, 1'000}},
       {},
       HeaderState::kNone,
       {run(4, 1, 3)},
       {damaged(4, 3, State::kMissing, std::nullopt)}},
      {"a fixed run stopped by a short sector that is flagged too",
       4 * kSector,
       0,
       {{run_of(4, 1, 4, {{.at = 1, .status = kBad, .delivered = 100}}), 0, 4 * kSector}},
       {{kSector + 100, 4 * kSector}},
       {{kSector, kSector + 100}},
       HeaderState::kNone,
       {run(4, 1, 2)},
       {damaged(4, 2, State::kShort, kBad)}},
      {"a fixed run crossing tracks, 0x10 being sound",
       4 * kSector,
       0,
       {{[] {
           std::vector<SectorVisit> r = run_of(4, 4, 2);
           std::vector<SectorVisit> next = run_of(5, 1, 2, {{.at = 0, .status = 0x10}});
           for (SectorVisit& v : next) v.offset += 2 * kSector;
           r.insert(r.end(), next.begin(), next.end());
           return r;
         }(),
         0, 4 * kSector}},
       {},
       {},
       HeaderState::kNone,
       {run(4, 4, 2), run(5, 1, 2)},
       {}},
      {"a directory file over two clusters of one track: the header flagged, the chain going on "
       "past the length",
       2'700,
       6,
       {{cluster20, -6, kCluster}, {cluster21, kCluster - 6, 4 * kSector}},
       {},
       {{0, kSector - 6}, {kCluster + 2 * kSector - 6, 2'700}},
       HeaderState::kFlagged,
       {run(10, 1, 11)},
       {damaged(10, 1, State::kFlagged, kBad), damaged(10, 11, State::kFlagged, kBad)}},
      {"the same second cluster, cached, in the first slot of another file",
       100,
       6,
       {{cluster21, -6, kCluster}},
       {},
       {},
       HeaderState::kSound,
       {run(10, 9, 1)},
       {}},
      {"a directory file whose first sector is missing",
       300,
       6,
       {{run_of(10, 1, 8, {{.at = 0, .missing = true}}), -6, kCluster}},
       {{0, 300}},
       {},
       HeaderState::kMissing,
       {run(10, 1, 1)},
       {damaged(10, 1, State::kMissing, std::nullopt)}},
      {"a header cut short by a short first sector",
       0,
       6,
       {{run_of(10, 1, 8, {{.at = 0, .delivered = 4}}), -6, kCluster}},
       {},
       {},
       HeaderState::kMissing,
       {run(10, 1, 1)},
       {damaged(10, 1, State::kShort, 0)}},
      {"a chain that ends before the length: the rest is missing",
       3'000,
       6,
       {{run_of(10, 1, 8), -6, kCluster}},
       {{kCluster - 6, 3'000}},
       {},
       HeaderState::kSound,
       {run(10, 1, 8)},
       {}},
      {"an empty file from no read at all", 0, 0, {}, {}, {}, HeaderState::kNone, {}, {}},
  };
}

TEST(FileTraceTest, TracesAFileFromItsReads) {
  FileTrace trace;  // one for all: each file starts afresh in the same storage
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    trace.begin(c.size, c.header_size);
    for (const Read& r : c.reads) trace.add_read(r.visits, r.placed_at, r.limit);
    trace.finish();
    EXPECT_EQ(std::vector<ByteRange>(trace.missing().begin(), trace.missing().end()), c.missing);
    EXPECT_EQ(std::vector<ByteRange>(trace.flagged().begin(), trace.flagged().end()), c.flagged);
    EXPECT_EQ(trace.header(), c.header);
    EXPECT_EQ(std::vector<SectorRun>(trace.from().begin(), trace.from().end()), c.from);
    EXPECT_EQ(std::vector<DamagedSector>(trace.damaged().begin(), trace.damaged().end()),
              c.damaged);
  }
}

TEST(FileTraceTest, WritesItsMembersOfTheFileLine) {
  FileTrace trace;
  trace.begin(1'000, 6);
  trace.add_read(run_of(10, 1, 8, {{.at = 1, .status = kBad}, {.at = 3, .missing = true}}), -6,
                 kCluster);
  trace.finish();
  JsonLine line;
  line.begin("file");
  add_trace_members(line, trace);
  EXPECT_EQ(line.end(),
            R"({"type":"file","header":"sound","missing":[[762,1000]],"flagged":[[250,506]],)"
            R"("from":[{"track":10,"c":5,"h":0,"r":1,"n":1,"count":4}],)"
            R"("damaged":[{"c":5,"h":0,"r":2,"n":1,"state":"flagged","status":176},)"
            R"({"c":5,"h":0,"r":4,"n":1,"state":"missing","status":null}]})"
            "\n");
  trace.begin(10, 0);
  trace.finish();
  line.begin("file");
  add_trace_members(line, trace);
  EXPECT_EQ(
      line.end(),
      R"({"type":"file","header":null,"missing":[[0,10]],"flagged":[],"from":[],"damaged":[]})"
      "\n");
}

// A fixed file of disk B traced as its extraction reads it: one run read of
// skip + size bytes with a report, placed `skip` bytes before the file.
// ADPCM runs over 68 sectors from track 52 on, 5 a track: its 4th is
// flagged and its 67th missing; MEND's one sector is flagged.
TEST(FileTraceTest, TracesFixedFilesFromTheReadersReports) {
  writer::DiskSpec disk = writer::disk_b(writer::sample_disk_b_files(1), 1);
  writer::find_sector(disk, 52, 4)->status = kBad;
  std::erase_if(disk.tracks[65].sectors, [](const writer::SectorSpec& s) { return s.id.r == 2; });
  writer::find_sector(disk, 65, 5)->status = 0xE0;
  D88Image image;
  ASSERT_TRUE(image.open(memory_source(writer::build({disk}).bytes)));
  ASSERT_TRUE(image.select_disk(0));
  image.set_sector_range(1, 5);

  constexpr int kFixedSector = 1'024;
  std::vector<SectorRun> adpcm_runs;
  for (int track = 52; track < 65; ++track) {
    adpcm_runs.push_back(SectorRun{
        track,
        SectorId{static_cast<std::uint8_t>(track / 2), static_cast<std::uint8_t>(track % 2), 1, 3},
        5});
  }
  adpcm_runs.push_back(SectorRun{65, SectorId{32, 1, 1, 3}, 2});
  struct FixedCase {
    const FixedFileEntry& entry;
    std::vector<ByteRange> missing;
    std::vector<ByteRange> flagged;
    std::vector<SectorRun> from;
    std::vector<DamagedSector> damaged;
  };
  const FixedCase cases[] = {
      {kDiskBSequence.files[0],
       {{66 * kFixedSector, 69'632}},
       {{3 * kFixedSector, 4 * kFixedSector}},
       adpcm_runs,
       {DamagedSector{SectorId{26, 0, 4, 3}, State::kFlagged, kBad},
        DamagedSector{SectorId{32, 1, 2, 3}, State::kMissing, std::nullopt}}},
      {kDiskBSequence.files[3],
       {},
       {{0, 1'022}},
       {SectorRun{65, SectorId{32, 1, 5, 3}, 1}},
       {DamagedSector{SectorId{32, 1, 5, 3}, State::kFlagged, 0xE0}}},
  };
  FileTrace trace;
  ReadRecord record{.every = true};
  std::vector<std::uint8_t> run(kTransferBufferSize);
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(c.entry.name);
    const FixedFileEntry& e = c.entry;
    record.visits.clear();
    const int len = e.skip + e.size;
    image.read_sectors(e.track, e.c, e.h, e.r, e.n, run.data(), len, &record);
    trace.begin(e.size, 0);
    trace.add_read(record.visits, -e.skip, len);
    trace.finish();
    EXPECT_EQ(std::vector<ByteRange>(trace.missing().begin(), trace.missing().end()), c.missing);
    EXPECT_EQ(std::vector<ByteRange>(trace.flagged().begin(), trace.flagged().end()), c.flagged);
    EXPECT_EQ(trace.header(), HeaderState::kNone);
    EXPECT_EQ(std::vector<SectorRun>(trace.from().begin(), trace.from().end()), c.from);
    EXPECT_EQ(std::vector<DamagedSector>(trace.damaged().begin(), trace.damaged().end()),
              c.damaged);
  }
}

// A directory file traced as its extraction gathers it: each cluster read
// once in a run with a report (a short sector read again for its bytes,
// without one), each slot placed 6 header bytes back from its place in the
// gathered bytes and taken up to what the walk asked of it. The file's
// chain is clusters 20 and 21 (track 10, sectors 1 to 8, then 9 to 12):
// its header sector is flagged and its 11th sector short.
TEST(FileTraceTest, TracesADirectoryFileFromTheReadersReports) {
  constexpr int kHeader = 6;
  constexpr int kSize = 3'000;
  writer::FatFile file;
  file.name = writer::name_bytes("SONG");
  file.data = writer::pattern(5, kSize);
  file.clusters = {20, 21};
  writer::DiskSpec disk = writer::fat_disk({file}, 5);
  writer::find_sector(disk, 10, 1)->status = kBad;
  writer::find_sector(disk, 10, 11)->data.resize(100);
  D88Image image;
  ASSERT_TRUE(image.open(memory_source(writer::build({disk}).bytes)));
  ASSERT_TRUE(image.select_disk(0));
  image.set_sector_range(1, 16);

  FileTrace trace;
  trace.begin(kSize, kHeader);
  std::vector<std::uint8_t> cluster(kCluster);
  const int asked[] = {kCluster, 4 * kSector};  // the last cluster's mark: 4 sectors
  for (int slot = 0; slot < 2; ++slot) {
    const int k = 20 + slot;
    ReadRecord record{.every = true};
    const int first = (k & 1) != 0 ? 9 : 1;
    const int arrived = image.read_sectors(k >> 1, k >> 2, (k >> 1) & 1, first, 1, cluster.data(),
                                           kCluster, &record);
    if (arrived < kCluster) {
      image.read_sector(k >> 1, k >> 2, (k >> 1) & 1, first + arrived / kSector, 1,
                        cluster.data() + arrived, kSector);
    }
    trace.add_read(record.visits, slot * kCluster - kHeader, asked[slot]);
  }
  trace.finish();
  EXPECT_EQ(std::vector<ByteRange>(trace.missing().begin(), trace.missing().end()),
            (std::vector<ByteRange>{{kCluster + 2 * kSector + 100 - kHeader, kSize}}));
  EXPECT_EQ(std::vector<ByteRange>(trace.flagged().begin(), trace.flagged().end()),
            (std::vector<ByteRange>{{0, kSector - kHeader}}));
  EXPECT_EQ(trace.header(), HeaderState::kFlagged);
  EXPECT_EQ(std::vector<SectorRun>(trace.from().begin(), trace.from().end()),
            (std::vector<SectorRun>{run(10, 1, 11)}));
  EXPECT_EQ(std::vector<DamagedSector>(trace.damaged().begin(), trace.damaged().end()),
            (std::vector<DamagedSector>{damaged(10, 1, State::kFlagged, kBad),
                                        damaged(10, 11, State::kShort, 0)}));
}

}  // namespace
}  // namespace tunerip
