// The visit of one image: every disk in file order, each told apart by its
// track 1 and then by its marker or its allocation table and directory.
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "disks/disk_code.h"
#include "output/image_output.h"
#include "platform_files.h"
#include "report/messages.h"

namespace tunerip {
namespace {

// Track 1 tells the disks apart: 5 sectors for disks A and B, 16 for the
// directory disks. At most 16 IDs are listed.
constexpr int kShapeTrack = 1;
constexpr int kMaxListedIds = 16;
constexpr int kFixedDiskSectors = 5;
constexpr int kDirectoryDiskSectors = 16;

// Disks A and B carry their letter at byte 9 of sector (C 0, H 0, R 15, N 1).
constexpr int kMarkerTrack = 0;
constexpr int kMarkerC = 0, kMarkerH = 0, kMarkerR = 15, kMarkerN = 1;
constexpr int kMarkerSectorSize = sector_length(kMarkerN);
constexpr int kMarkerOffset = 9;

// The disk just visited and what it was taken for, before anything of
// what follows from that.
void note_disk(ImageRun& state, int index, DiskKind kind, const std::string& verdict) {
  if (kind != DiskKind::kPassedOver) state.recognised = true;
  state.report.disk(state.work.image, index, kind, verdict);
}

// Disks A and B, told apart by their marker.
DiskFailure visit_fixed_disk(ImageRun& state, int index) {
  std::uint8_t* buffer = state.work.transfer_buffer.data();
  const int got = state.work.image.read_sector(kMarkerTrack, kMarkerC, kMarkerH, kMarkerR, kMarkerN,
                                               buffer, kMarkerSectorSize);
  if (state.work.image.read_failed()) return DiskFailure::kImageRead;
  if (got == 0) {
    note_disk(state, index, DiskKind::kPassedOver, messages::no_marker_sector(kFixedDiskSectors));
    return DiskFailure::kNone;
  }
  // Byte 9 counts only if this read put it there: after a shorter read the
  // buffer still holds there what an earlier read left, which may well be
  // an A or a B.
  if (got <= kMarkerOffset) {
    note_disk(state, index, DiskKind::kPassedOver,
              messages::marker_sector_short(kFixedDiskSectors, got));
    return DiskFailure::kNone;
  }
  const std::uint8_t marker = buffer[kMarkerOffset];
  if (marker == 'A') {
    note_disk(state, index, DiskKind::kA, messages::fixed_disk(kFixedDiskSectors, 'A'));
    return run_fixed_sequence(state, kDiskASequence);
  }
  if (marker == 'B') {
    note_disk(state, index, DiskKind::kB, messages::fixed_disk(kFixedDiskSectors, 'B'));
    return run_fixed_sequence(state, kDiskBSequence);
  }
  note_disk(state, index, DiskKind::kPassedOver,
            messages::foreign_marker(kFixedDiskSectors, marker));
  return DiskFailure::kNone;
}

// Disks C and D, told from other 16-sector disks by their allocation table
// and directory.
DiskFailure visit_directory_disk(ImageRun& state, int index) {
  const DirectoryDisk disk = read_directory_disk(state);
  if (state.work.image.read_failed()) return DiskFailure::kImageRead;
  if (!disk.ours) {
    note_disk(state, index, DiskKind::kPassedOver,
              messages::foreign_system_area(kDirectoryDiskSectors, state.work.fat_buffer[0],
                                            state.work.directory_buffer[0]));
    return DiskFailure::kNone;
  }
  note_disk(state, index, DiskKind::kCOrD, messages::directory_disk(kDirectoryDiskSectors));
  if (!disk.whole) {
    state.warned = true;
    state.report.system_area_short(state.work.image.selected_disk());
  }
  state.report.flagged_sectors(state.work.image.selected_disk(), disk.record.visits);
  return extract_directory_files(state, disk);
}

// The REASON of an output failure's detail line: the tool's own word where
// it refused the name, else the system's.
std::string reason_text(const OutputError& error) {
  switch (error.kind) {
    case OutputError::Kind::kNotAFileName:
      return messages::kReasonNotAFileName;
    case OutputError::Kind::kIsAFolder:
      return messages::kReasonIsAFolder;
    case OutputError::Kind::kWouldReplaceKept:
      return messages::kReasonWouldReplaceImage;
    case OutputError::Kind::kExists:
      return messages::kReasonExists;
    case OutputError::Kind::kNotAFolder:
      return messages::kReasonNotAFolder;
    case OutputError::Kind::kSystem:
    case OutputError::Kind::kNone:
      break;
  }
  return platform::error_text(error.system);
}

// The message for an output that failed, "cannot create the folder" or
// "cannot write the file", and its detail line. Returns the line's REASON.
std::string report_output_failure(const ImageRun& state, const OutputFailure& failure) {
  std::string reason = reason_text(failure.error);
  if (failure.what == OutputFailure::What::kFolder) {
    state.report.failure(messages::kCannotMakeFolder, failure.folder, reason);
  } else {
    state.report.write_failure(failure.folder, failure.name, failure.file, reason);
  }
  return reason;
}

// Ends the visit on `failure`: on a failed read of the image, which is
// checked before anything read is used, so that no further file is
// created; or the run, on a file or folder that cannot be made or written
// (the run goes on after an image's own folder, as it decides).
// The failure message is followed by the line that says which file and
// why.
ImageReport stop_image(const ImageRun& state, DiskFailure failure, const char* image_path) {
  if (failure == DiskFailure::kImageRead) {
    // A stream's bytes kept in a scratch file come back without the
    // system's word for what went wrong.
    const platform::SystemError error = state.work.image.read_error();
    // A scratch file that failed is named by its folder, not by the image.
    const std::string failed_in = state.work.image.read_failed_in();
    const std::string path = failed_in.empty() ? std::string(image_path) : failed_in;
    std::string reason =
        error.code != 0 ? platform::error_text(error) : std::string(messages::kReasonReadFailed);
    state.report.failure(messages::kCannotRead, path, reason);
    return {ImageOutcome::kReadFailed, state.recognised, std::move(reason)};
  }
  return {ImageOutcome::kStopped, state.recognised,
          report_output_failure(state, state.output.failure())};
}

}  // namespace

DiskFailure write_file(ImageRun& state, const CutFile& file, const FileFacts& facts) {
  ImageOutput& output = state.output;
  Reporter& report = state.report;
  const int disk = state.work.image.selected_disk();
  const OutputName name = output.name(std::string(file.stored));
  if (name.first) report.first_file(output.folder());
  const std::optional<int> size =
      file.line == ProgressLine::kAfterCreate ? std::optional<int>(file.size) : std::nullopt;
  if (file.line == ProgressLine::kBeforeCreate) report.cutting(name.shown, size);
  const bool opened = output.open(name);
  if (file.line == ProgressLine::kAfterCreate) report.cutting(name.shown, size);
  const bool written = opened && output.write(file.slices) && output.commit();
  // A failure of the system ends the run; a refused name is passed over.
  const OutputFailure& failure = output.failure();
  if (!written && !failure.refused()) return DiskFailure::kOutput;
  // Whether the file's bytes are whole, written or not; a file passed over
  // gets no partial-read warning all the same.
  const bool complete = file.whole && !state.suspect;
  const std::string refused = failure.refused() ? reason_text(failure.error) : std::string();
  report.file(disk,
              FileLine{.stored = file.stored,
                       .file = name.file,
                       .path = output.path_of(name),
                       .size = file.size,
                       .written = !output.dry_run() && written,
                       .refused = failure.refused() ? &refused : nullptr,
                       .complete = complete},
              facts);
  // Kept only now that its line is out: an interrupt before removes it.
  if (!output.settle()) return DiskFailure::kOutput;
  if (!written) {
    state.warned = true;
    report.passed_over(disk, file.stored, failure.folder, failure.name, refused);
    return DiskFailure::kNone;
  }
  if (!output.dry_run()) report.file_written(output.folder(), name.file);
  if (!complete) {
    state.warned = true;
    report.partly_read(disk, file.stored, name.shown);
  }
  report.flagged_sectors(disk, file.visits);
  return DiskFailure::kNone;
}

ImageReport extract_image(Workspace& work, ImageInput input, ImageOutput& output,
                          Reporter& report) {
  D88Image& image = work.image;
  // A member of an archive whose bytes could not be unpacked.
  if (input.source == nullptr && !input.unreadable.empty()) {
    report.failure(messages::kCannotRead, input.path, input.unreadable);
    return {ImageOutcome::kReadFailed, false, input.unreadable};
  }
  if (!image.open(std::move(input.source))) {
    const std::string reason = platform::is_folder_error(input.error)
                                   ? std::string(messages::kReasonIsAFolder)
                                   : platform::error_text(input.error);
    report.failure(messages::kCannotOpen, input.path, reason);
    return {ImageOutcome::kNotOpened, false, reason};
  }
  ImageRun state(work, output, report);
  state.suspect = input.suspect;
  if (input.suspect) report.image_suspect(input.path);
  if (image.read_failed()) return stop_image(state, DiskFailure::kImageRead, input.path);
  std::uint8_t* buffer = work.transfer_buffer.data();

  const int disks = image.disk_count();
  for (int i = 0; i < disks; ++i) {
    // Every index below disk_count() was indexed from a whole header, so
    // the selection fails only where that header cannot be read again: a
    // failed read, which the check after the listing catches, or a file cut
    // short since it was opened. Then no disk is selected and it has no
    // track, and it is passed over as a disk without track 1.
    image.select_disk(i);
    const int sectors =
        image.list_sector_ids(kShapeTrack, buffer, kMaxListedIds * SectorId::kSize) /
        SectorId::kSize;
    if (image.read_failed()) return stop_image(state, DiskFailure::kImageRead, input.path);
    DiskFailure failure = DiskFailure::kNone;
    if (sectors == kFixedDiskSectors) {
      failure = visit_fixed_disk(state, i);
    } else if (sectors == kDirectoryDiskSectors) {
      failure = visit_directory_disk(state, i);
    } else if (!image.has_track(kShapeTrack)) {
      note_disk(state, i, DiskKind::kPassedOver, messages::track_1_absent());
    } else {
      note_disk(state, i, DiskKind::kPassedOver,
                messages::neither_shape(sectors, kFixedDiskSectors, kDirectoryDiskSectors));
    }
    if (failure != DiskFailure::kNone) return stop_image(state, failure, input.path);
  }
  // After the last disk's lines, what of the image is not read: the disks
  // past the first 64, and a header the image ends inside.
  report.unread_end(image, disks);
  // After the progress lines still buffered, as a warning.
  if (!state.recognised) report.nothing_recognised();
  report.image_done();
  return {state.warned ? ImageOutcome::kWarned : ImageOutcome::kVisited, state.recognised, {}};
}

}  // namespace tunerip
