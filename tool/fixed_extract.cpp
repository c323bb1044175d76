// Disks A and B keep their files at fixed places, outside any directory:
// runs of 1,024-byte sectors (size code 3) numbered 1 to 5 on each track.
#include <algorithm>
#include <array>
#include <cstdio>

#include "console.h"
#include "crc32.h"
#include "disk_code.h"
#include "messages.h"
#include "output_file.h"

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
  FlaggedSectors flagged;
  // With --json, the run's report of every sector the run visits.
  ReadReport* report = nullptr;
  if (state.json != nullptr) {
    report = &state.json->read_report();
    report->clear();
  }
  D88Image& image = state.work.image;
  const int got = state.work.salvage
                      ? image.read_each_sector(entry.track, entry.c, entry.h, entry.r, entry.n, run,
                                               len, &flagged, report)
                      : image.read_sectors(entry.track, entry.c, entry.h, entry.r, entry.n, run,
                                           len, &flagged, report);
  if (image.read_failed()) return DiskFailure::kImageRead;
  // The line comes before the file is created, so that it shows even when
  // the file then cannot be: the line a directory file prints comes after
  // its create instead. Both orders are part of the output the tool's
  // users know; neither is to be made like the other.
  const OutputName name = state.output.name(entry.name);
  say_fixed_file(state, name.shown);
  const bool written = state.output.open(name) &&
                       state.output.write(run + entry.skip, entry.size) && state.output.commit();
  // A failure of the system ends the run; a refused name is passed over.
  if (!written && !state.output.failure().refused()) return DiskFailure::kOutput;
  // Whether the file's bytes are whole, written or not; a file passed over
  // gets no partial-read warning all the same.
  const bool complete = got == len && flagged.empty() && !state.suspect;
  if (report != nullptr) {
    FileTrace& trace = state.json->trace();
    trace.begin(entry.size, 0);
    trace.add_read(*report, -entry.skip, len);
    trace.finish();
    if (!report_file(state, entry.name, name, entry.size,
                     crc32_of({run + entry.skip, static_cast<std::size_t>(entry.size)}), complete))
      return DiskFailure::kOutput;
  }
  if (!written) {
    passed_over(state, entry.name);
    return DiskFailure::kNone;
  }
  if (!complete) warn_partly_read(state, name.shown, entry.name);
  note_flagged_sectors(state, flagged);
  return DiskFailure::kNone;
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
