// Disks A and B keep their files at fixed places, outside any directory:
// runs of 1,024-byte sectors (size code 3) numbered 1 to 5 on each track.
#include <array>
#include <cstdio>

#include "tool/extract.h"
#include "tool/messages.h"
#include "tool/output_file.h"

namespace tunerip {
namespace {

constexpr int kFixedFirstSector = 1;
constexpr int kFixedLastSector = 5;

// PROG lies within sectors 1 to 5 of one track, so it is read with
// whatever range is in force.
constexpr std::array<FixedFileEntry, 3> kDiskAFiles{{
    {"PROG", 1, 0, 1, 1, 3, 0, 4'864},
    {"FMDRV", 79, 39, 1, 1, 3, 2, 4'096},
    {"FMDRV2", 78, 39, 0, 2, 3, 6, 2'650},
}};

constexpr std::array<FixedFileEntry, 6> kDiskBFiles{{
    {"ADPCM", 52, 26, 0, 1, 3, 0, 69'632},
    {"MOPEN", 51, 25, 1, 1, 3, 0, 5'120},
    {"MOPEN2", 50, 25, 0, 3, 3, 0, 3'072},
    {"MEND", 65, 32, 1, 5, 3, 2, 1'022},
    {"MEND2", 65, 32, 1, 4, 3, 2, 1'022},
    {"MBADE", 66, 33, 0, 1, 3, 2, 1'022},
}};

}  // namespace

const FixedSequence kDiskASequence{kDiskAFiles, 1};
const FixedSequence kDiskBSequence{kDiskBFiles, 0};

bool extract_fixed_file(ToolState& state, const FixedFileEntry& entry) {
  // A run that falls short is not an error: the rest of the file is what
  // the buffer held before, as the tool has always written it.
  state.image.read_sectors(entry.track, entry.c, entry.h, entry.r, entry.n,
                           state.transfer_buffer.data(), entry.skip + entry.size);
  std::printf(messages::kCuttingFixed, entry.name);
  return write_output(state, entry.name, state.transfer_buffer.data() + entry.skip, entry.size);
}

bool run_fixed_sequence(ToolState& state, const FixedSequence& sequence) {
  for (std::size_t i = 0; i < sequence.files.size(); ++i) {
    if (i == sequence.range_from) state.image.set_sector_range(kFixedFirstSector, kFixedLastSector);
    if (!extract_fixed_file(state, sequence.files[i])) return false;
  }
  return true;
}

}  // namespace tunerip
