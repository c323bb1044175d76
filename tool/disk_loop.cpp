// The visit of one image: every disk in file order, each told apart by its
// track 1 and then by its marker or its allocation table and directory.
#include <cstdio>
#include <string>
#include <utility>

#include "console.h"
#include "extract.h"
#include "messages.h"
#include "platform_files.h"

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

// The --verbose line for the disk just visited. Progress lines still
// buffered go out first, so that both streams sent to one place keep their
// order.
void note_disk(const ImageRun& state, int index, const std::string& verdict) {
  if (!state.verbose) return;
  std::fflush(stdout);
  print(stderr, messages::verbose_disk_line(index, state.image.disk_name(), verdict));
}

// A disk's recognition message.
void recognise(ImageRun& state, const char* message) {
  state.recognised = true;
  print(stdout, message);
}

// Disks A and B, told apart by their marker. False when a file cannot be
// written.
bool visit_fixed_disk(ImageRun& state, int index) {
  std::uint8_t* buffer = state.transfer_buffer.data();
  const int got = state.image.read_sector(kMarkerTrack, kMarkerC, kMarkerH, kMarkerR, kMarkerN,
                                          buffer, kMarkerSectorSize);
  if (state.image.read_failed()) return false;
  if (got == 0) {
    note_disk(state, index, messages::no_marker_sector(kFixedDiskSectors));
    return true;
  }
  // Byte 9 counts only if this read put it there: after a shorter read the
  // buffer still holds there what an earlier read left, which may well be
  // an A or a B.
  if (got <= kMarkerOffset) {
    note_disk(state, index, messages::marker_sector_short(kFixedDiskSectors, got));
    return true;
  }
  const std::uint8_t marker = buffer[kMarkerOffset];
  if (marker == 'A') {
    note_disk(state, index, messages::fixed_disk(kFixedDiskSectors, 'A'));
    recognise(state, messages::kDiskA);
    return run_fixed_sequence(state, kDiskASequence);
  }
  if (marker == 'B') {
    note_disk(state, index, messages::fixed_disk(kFixedDiskSectors, 'B'));
    recognise(state, messages::kDiskB);
    return run_fixed_sequence(state, kDiskBSequence);
  }
  note_disk(state, index, messages::foreign_marker(kFixedDiskSectors, marker));
  return true;
}

// Disks C and D, told from other 16-sector disks by their allocation table
// and directory. False when a file cannot be written.
bool visit_directory_disk(ImageRun& state, int index) {
  const DirectoryDisk disk = read_directory_disk(state);
  if (state.image.read_failed()) return false;
  if (!disk.ours) {
    note_disk(state, index,
              messages::foreign_system_area(kDirectoryDiskSectors, state.fat_buffer[0],
                                            state.directory_buffer[0]));
    return true;
  }
  note_disk(state, index, messages::directory_disk(kDirectoryDiskSectors));
  recognise(state, messages::kDiskCOrD);
  if (!disk.whole) warn_system_area_short(state);
  note_flagged_sectors(state, disk.flagged);
  return extract_directory_files(state, disk);
}

// Ends the visit on a failed read of the image, which is checked before
// anything read is used, so that no further file is created; or the run,
// on a file or folder that cannot be made or written. Like every failure
// message, it goes out before standard output is flushed, and the line
// that says which file and why follows it.
ImageOutcome stop_image(const ImageRun& state, const char* image_path) {
  if (state.image.read_failed()) {
    print(stderr, messages::kCannotRead);
    // A stream's bytes kept in a scratch file come back without the
    // system's word for what went wrong.
    const platform::SystemError error = state.image.read_error();
    // A scratch file that failed is named by its folder, not by the image.
    const std::string failed_in = state.image.read_failed_in();
    print_detail_line(
        failed_in.empty() ? std::string(image_path) : failed_in,
        error.code != 0 ? platform::error_text(error) : std::string(messages::kReasonReadFailed));
    return ImageOutcome::kReadFailed;
  }
  report_output_failure(state.output.failure());
  return ImageOutcome::kStopped;
}

// A warning goes out after the progress lines still buffered, so that both
// streams sent to one place keep their order.
void warn(ImageRun& state) {
  std::fflush(stdout);
  state.warned = true;
}

}  // namespace

void warn_partly_read(ImageRun& state, const std::string& name) {
  warn(state);
  print_partly_read(name);
}

void warn_system_area_short(ImageRun& state) {
  warn(state);
  print(stderr, messages::kSystemAreaShort);
}

void note_flagged_sectors(const ImageRun& state, const FlaggedSectors& flagged) {
  if (!state.verbose) return;
  for (const FlaggedSector& sector : flagged) {
    std::fflush(stdout);
    print(stderr, messages::verbose_flagged_sector_line(state.image.selected_disk(), sector.id.c,
                                                        sector.id.h, sector.id.r, sector.id.n,
                                                        sector.status));
  }
}

ImageOutcome extract_image(Workspace& work, ImageInput input, const OutputRules& rules,
                           bool verbose) {
  D88Image& image = work.image;
  if (!image.open(std::move(input.source))) {
    print(stderr, messages::kCannotOpen);
    print_detail_line(input.path, platform::is_folder_error(input.error)
                                      ? messages::kReasonIsAFolder
                                      : platform::error_text(input.error));
    return ImageOutcome::kNotOpened;
  }
  ImageRun state(work, rules, verbose);
  if (image.read_failed()) return stop_image(state, input.path);
  std::uint8_t* buffer = state.transfer_buffer.data();

  const int disks = image.disk_count();
  for (int i = 0; i < disks; ++i) {
    image.select_disk(i);
    const int sectors =
        image.list_sector_ids(kShapeTrack, buffer, kMaxListedIds * kIdSize) / kIdSize;
    if (image.read_failed()) return stop_image(state, input.path);
    bool ok = true;
    if (sectors == kFixedDiskSectors) {
      ok = visit_fixed_disk(state, i);
    } else if (sectors == kDirectoryDiskSectors) {
      ok = visit_directory_disk(state, i);
    } else if (!image.has_track(kShapeTrack)) {
      note_disk(state, i, messages::track_1_absent());
    } else {
      note_disk(state, i,
                messages::neither_shape(sectors, kFixedDiskSectors, kDirectoryDiskSectors));
    }
    if (!ok) return stop_image(state, input.path);
  }
  // After the last disk's line; a file without one whole disk header (a
  // text file, say) gets only the note that no disk was recognised.
  if (const D88Image::CutHeader cut = image.cut_header();
      state.verbose && cut.bytes > 0 && disks > 0) {
    std::fflush(stdout);
    print(stderr, messages::verbose_cut_header_line(cut.disk, cut.bytes));
  }
  // After the progress lines still buffered, as a warning.
  if (!state.recognised) {
    std::fflush(stdout);
    print(stderr, messages::kNothingRecognised);
  }
  print(stdout, messages::kDone);
  return state.warned ? ImageOutcome::kWarned : ImageOutcome::kVisited;
}

}  // namespace tunerip
