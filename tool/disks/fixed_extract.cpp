// Disks A and B keep their files at fixed places, outside any directory:
// runs of 1,024-byte sectors (size code 3) numbered 1 to 5 on each track.
#include <algorithm>
#include <array>
#include <cstdio>

#include "disks/disk_code.h"
#include "output/image_output.h"
#include "report/crc32.h"

namespace tunerip {
namespace {

constexpr int kFixedFirstSector = 1;
constexpr int kFixedLastSector = 5;

// PROG lies within sectors 1 to 5 of one track, so it is read with
// whatever range is in force.
constexpr std::array<FixedFileEntry, 3> kDiskAFiles{{
    {.name = "PROG", .track = 1, .c = 0, .h = 1, .r = 1, .n = 3, .skip = 0, .size = 4'864},
    {.name = "FMDRV", .track = 79, .c = 39, .h = 1, .r = 1, .n = 3, .skip = 2, .size = 4'096},
    {.name = "FMDRV2", .track = 78, .c = 39, .h = 0, .r = 2, .n = 3, .skip = 6, .size = 2'650},
}};

constexpr std::array<FixedFileEntry, 6> kDiskBFiles{{
    {.name = "ADPCM", .track = 52, .c = 26, .h = 0, .r = 1, .n = 3, .skip = 0, .size = 69'632},
    {.name = "MOPEN", .track = 51, .c = 25, .h = 1, .r = 1, .n = 3, .skip = 0, .size = 5'120},
    {.name = "MOPEN2", .track = 50, .c = 25, .h = 0, .r = 3, .n = 3, .skip = 0, .size = 3'072},
    {.name = "MEND", .track = 65, .c = 32, .h = 1, .r = 5, .n = 3, .skip = 2, .size = 1'022},
    {.name = "MEND2", .track = 65, .c = 32, .h = 1, .r = 4, .n = 3, .skip = 2, .size = 1'022},
    {.name = "MBADE", .track = 66, .c = 33, .h = 0, .r = 1, .n = 3, .skip = 2, .size = 1'022},
}};

// The run reads step from side 0 to side 1 and on to the next cylinder as
// the track index goes up by one, so each run must start where its ID says.
constexpr bool on_its_own_track(const FixedFileEntry& entry) {
  return entry.track == 2 * entry.c + entry.h;
}
// std::all_of rather than std::ranges::all_of, which libc++ 14 lacks.
static_assert(std::all_of(kDiskAFiles.begin(), kDiskAFiles.end(), on_its_own_track));
static_assert(std::all_of(kDiskBFiles.begin(), kDiskBFiles.end(), on_its_own_track));

// Each sector of a run gives bytes to its file: the bytes skipped lie
// within the first one.
constexpr bool skips_less_than_a_sector(const FixedFileEntry& entry) {
  return entry.skip < sector_length(entry.n);
}
static_assert(std::all_of(kDiskAFiles.begin(), kDiskAFiles.end(), skips_less_than_a_sector));
static_assert(std::all_of(kDiskBFiles.begin(), kDiskBFiles.end(), skips_less_than_a_sector));

}  // namespace

const FixedSequence kDiskASequence{kDiskAFiles, 1};
const FixedSequence kDiskBSequence{kDiskBFiles, 0};

namespace {

// What a fixed file's line tells beyond its name: the bytes of the run
// after those skipped, and the one read's report.
class FixedFacts final : public FileFacts {
 public:
  FixedFacts(const FixedFileEntry& entry, const std::uint8_t* run, const ReadRecord& record)
      : entry_(entry), run_(run), record_(record) {}

  std::uint32_t crc32() const override {
    return crc32_of({run_ + entry_.skip, static_cast<std::size_t>(entry_.size)});
  }
  void trace(FileTrace& trace) const override {
    trace.begin(entry_.size, 0);
    trace.add_read(record_.visits, -entry_.skip, entry_.skip + entry_.size);
    trace.finish();
  }

 private:
  const FixedFileEntry& entry_;
  const std::uint8_t* run_;
  const ReadRecord& record_;
};

}  // namespace

DiskFailure extract_fixed_file(ImageRun& state, const FixedFileEntry& entry) {
  // A run that falls short at a missing or short sector leaves zeros from
  // there on (the bytes of a short sector that arrived stay), or with
  // --salvage in that sector's place only: the file keeps its size, and a
  // warning says it is not whole.
  const int len = entry.skip + entry.size;
  std::uint8_t* run = state.work.transfer_buffer.data();
  std::fill_n(run, len, std::uint8_t{0});
  // Every sector of the run gives bytes to the file, so each flagged one
  // it read makes the file suspect.
  ReadRecord& record = state.record;
  record.visits.clear();
  D88Image& image = state.work.image;
  const int got = state.work.salvage ? image.read_each_sector(entry.track, entry.c, entry.h,
                                                              entry.r, entry.n, run, len, &record)
                                     : image.read_sectors(entry.track, entry.c, entry.h, entry.r,
                                                          entry.n, run, len, &record);
  if (image.read_failed()) return DiskFailure::kImageRead;
  // The run's bytes are where the reads put them: the file is one slice.
  const platform::ByteSlice bytes{run + entry.skip, static_cast<std::size_t>(entry.size)};
  return write_file(state,
                    CutFile{.stored = entry.name,
                            .slices = {&bytes, 1},
                            .size = entry.size,
                            .whole = got == len && std::none_of(record.visits.begin(),
                                                                record.visits.end(), is_flagged),
                            .visits = record.visits,
                            .line = ProgressLine::kBeforeCreate},
                    FixedFacts(entry, run, record));
}

DiskFailure run_fixed_sequence(ImageRun& state, const FixedSequence& sequence) {
  for (std::size_t i = 0; i < sequence.files.size(); ++i) {
    if (i == sequence.range_from)
      state.work.image.set_sector_range(kFixedFirstSector, kFixedLastSector);
    const DiskFailure failure = extract_fixed_file(state, sequence.files[i]);
    if (failure != DiskFailure::kNone) return failure;
  }
  return DiskFailure::kNone;
}

}  // namespace tunerip
