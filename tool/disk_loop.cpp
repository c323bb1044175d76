#include <cstdio>

#include "tool/extract.h"
#include "tool/messages.h"
#include "tool/output_file.h"

namespace tunerip {
namespace {

// Track 1 tells the disks apart: 5 sectors for disks A and B, 16 for the
// directory disks. At most 16 IDs are listed.
constexpr int kShapeTrack = 1;
constexpr int kMaxListedIds = 16;
constexpr int kIdSize = 4;
constexpr int kFixedDiskSectors = 5;
constexpr int kDirectoryDiskSectors = 16;

// Disks A and B carry their letter at byte 9 of sector (C 0, H 0, R 15, N 1).
constexpr int kMarkerTrack = 0;
constexpr int kMarkerC = 0, kMarkerH = 0, kMarkerR = 15, kMarkerN = 1;
constexpr int kMarkerSectorSize = 256;
constexpr int kMarkerOffset = 9;

}  // namespace

int extract_image(ToolState& state, const char* path) {
  D88Image& image = state.image;
  if (!image.open(path)) {
    std::fputs(messages::kCannotOpen, stderr);
    return kExitFailure;
  }
  std::uint8_t* buffer = state.transfer_buffer.data();

  const int disks = image.disk_count();
  for (int i = 0; i < disks; ++i) {
    image.select_disk(i);
    const int sectors =
        image.list_sector_ids(kShapeTrack, buffer, kMaxListedIds * kIdSize) / kIdSize;
    bool ok = true;
    if (sectors == kFixedDiskSectors) {
      const int got = image.read_sector(kMarkerTrack, kMarkerC, kMarkerH, kMarkerR, kMarkerN,
                                        buffer, kMarkerSectorSize);
      if (got > kMarkerOffset && buffer[kMarkerOffset] == 'A') {
        std::fputs(messages::kDiskA, stdout);
        ok = run_fixed_sequence(state, kDiskASequence);
      } else if (got > kMarkerOffset && buffer[kMarkerOffset] == 'B') {
        std::fputs(messages::kDiskB, stdout);
        ok = run_fixed_sequence(state, kDiskBSequence);
      }
    } else if (sectors == kDirectoryDiskSectors) {
      ok = extract_directory_files(state);
    }
    if (!ok) {
      report_write_failure();
      return kExitFailure;
    }
  }
  std::fputs(messages::kDone, stdout);
  return kExitOk;
}

int run(ToolState& state, int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs(messages::kUsage, stderr);
    return kExitFailure;
  }
  return finish_console(extract_image(state, argv[1]));
}

}  // namespace tunerip
