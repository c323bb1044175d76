// The visit of one image: every disk in file order, each told apart by its
// track 1 and then by its marker or its allocation table and directory.
#include <cstdio>
#include <string>
#include <utility>

#include "console.h"
#include "disk_code.h"
#include "messages.h"
#include "output_file.h"
#include "platform_files.h"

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

// The --verbose line for the disk just visited, and with --json its line,
// before anything of what it was taken for.
void note_disk(const ImageRun& state, int index, DiskKind kind, const std::string& verdict) {
  if (state.verbose) print_disk_line(index, state.work.image.disk_name(), verdict);
  if (state.json != nullptr) state.json->disk(state.work.image, kind, verdict);
}

// A disk's recognition message; with --json its disk line says it.
void recognise(ImageRun& state, const char* message) {
  state.recognised = true;
  if (state.json == nullptr) print(stdout, message);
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
    recognise(state, messages::kDiskA);
    return run_fixed_sequence(state, kDiskASequence);
  }
  if (marker == 'B') {
    note_disk(state, index, DiskKind::kB, messages::fixed_disk(kFixedDiskSectors, 'B'));
    recognise(state, messages::kDiskB);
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
  recognise(state, messages::kDiskCOrD);
  if (!disk.whole) warn_system_area_short(state);
  note_flagged_sectors(state, disk.flagged);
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
    print_failure(messages::kCannotMakeFolder);
    print_detail_line(failure.folder, reason);
    if (state.json != nullptr) {
      state.json->failure(FailureCode::kCannotMakeFolder, failure.folder, reason,
                          messages::kCannotMakeFolder);
    }
    return reason;
  }
  print_failure(messages::kCannotWrite);
  print_detail_line(failure.folder, failure.name, reason);
  if (state.json != nullptr) {
    state.json->failure(FailureCode::kCannotWrite,
                        platform::path_in_folder(failure.folder, failure.file), reason,
                        messages::kCannotWrite);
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
    print_failure(messages::kCannotRead);
    // A stream's bytes kept in a scratch file come back without the
    // system's word for what went wrong.
    const platform::SystemError error = state.work.image.read_error();
    // A scratch file that failed is named by its folder, not by the image.
    const std::string failed_in = state.work.image.read_failed_in();
    const std::string path = failed_in.empty() ? std::string(image_path) : failed_in;
    std::string reason =
        error.code != 0 ? platform::error_text(error) : std::string(messages::kReasonReadFailed);
    print_detail_line(path, reason);
    if (state.json != nullptr)
      state.json->failure(FailureCode::kCannotRead, path, reason, messages::kCannotRead);
    return {ImageOutcome::kReadFailed, state.recognised, std::move(reason)};
  }
  return {ImageOutcome::kStopped, state.recognised,
          report_output_failure(state, state.output.failure())};
}

// With --verbose or --json, after the last disk's lines, what of the image
// is not read: the disks past the first 64 (counted only here, so that a
// plain run reads nothing of them), and a header the image ends inside.
// The --verbose line of that header needs a disk before it: a file without
// one whole disk header (a text file, say) gets only the note that no disk
// was recognised there; --json notes it all the same.
void note_unread_end(const ImageRun& state, int disks) {
  D88Image& image = state.work.image;
  if (const int unread = image.count_unread_disks(); unread > 0) {
    const std::string line = messages::verbose_unread_disks_line(unread, disks);
    if (state.verbose) print_warning(line);
    if (state.json != nullptr) state.json->unread_disks(unread, line);
  }
  if (const D88Image::CutHeader cut = image.cut_header(); cut.bytes > 0) {
    const std::string line = messages::verbose_cut_header_line(cut.disk, cut.bytes);
    if (state.verbose && disks > 0) print_warning(line);
    if (state.json != nullptr) state.json->cut_header(cut.disk, cut.bytes, line);
  }
}

}  // namespace

void say_fixed_file(const ImageRun& state, std::string_view name) {
  if (state.json == nullptr) print_fixed_line(name);
}

void say_directory_file(const ImageRun& state, const std::string& shown, int size) {
  if (state.json == nullptr) print_directory_line(shown, size);
}

bool report_file(ImageRun& state, std::string_view stored, const OutputName& name, int size,
                 std::uint32_t crc, bool complete) {
  if (state.json == nullptr) return true;
  const std::string path = state.output.path_of(name);
  const OutputFailure& failure = state.output.failure();
  const std::string refused = failure.refused() ? reason_text(failure.error) : std::string();
  state.json->file(state.work.image.selected_disk(),
                   FileLine{.stored = stored,
                            .file = name.file,
                            .path = path,
                            .size = size,
                            .crc32 = crc,
                            .written = !state.output.dry_run() && !failure.refused(),
                            .refused = failure.refused() ? &refused : nullptr,
                            .complete = complete});
  // Kept only now that its line is out: an interrupt before removes it.
  return state.output.settle();
}

void warn_partly_read(ImageRun& state, const std::string& shown, std::string_view stored) {
  state.warned = true;
  state.output.note_read_in_part();
  print_partly_read(shown);
  if (state.json != nullptr) {
    state.json->warning(state.work.image.selected_disk(), &stored, WarningCode::kPartUnread,
                        messages::kPartlyRead, messages::english::kPartlyRead, shown);
  }
}

bool passed_over(ImageRun& state, std::string_view stored) {
  const OutputFailure& failure = state.output.failure();
  if (!failure.refused()) return false;
  state.warned = true;
  state.output.note_passed_over();
  print_not_written(failure.name);
  print_detail_line(failure.folder, failure.name, reason_text(failure.error));
  if (state.json != nullptr) {
    state.json->warning(state.work.image.selected_disk(), &stored, WarningCode::kNotWritten,
                        messages::kNotWritten, messages::english::kNotWritten, failure.name);
  }
  return true;
}

void warn_system_area_short(ImageRun& state) {
  state.warned = true;
  print_warning(messages::kSystemAreaShort);
  if (state.json != nullptr) {
    state.json->warning(state.work.image.selected_disk(), nullptr, WarningCode::kSystemAreaUnread,
                        messages::kSystemAreaShort, messages::english::kSystemAreaShort);
  }
}

void note_flagged_sectors(const ImageRun& state, const FlaggedSectors& flagged) {
  if (!state.verbose) return;
  for (const FlaggedSector& sector : flagged) {
    print_warning(messages::verbose_flagged_sector_line(state.work.image.selected_disk(),
                                                        sector.id.c, sector.id.h, sector.id.r,
                                                        sector.id.n, sector.status));
  }
}

ImageReport extract_image(Workspace& work, ImageInput input, ImageOutput& output, bool verbose,
                          JsonReport* json) {
  D88Image& image = work.image;
  // A member of an archive whose bytes could not be unpacked.
  if (input.source == nullptr && !input.unreadable.empty()) {
    print_failure(messages::kCannotRead);
    print_detail_line(input.path, input.unreadable);
    if (json != nullptr)
      json->failure(FailureCode::kCannotRead, input.path, input.unreadable, messages::kCannotRead);
    return {ImageOutcome::kReadFailed, false, input.unreadable};
  }
  if (!image.open(std::move(input.source))) {
    const std::string reason = platform::is_folder_error(input.error)
                                   ? std::string(messages::kReasonIsAFolder)
                                   : platform::error_text(input.error);
    print_failure(messages::kCannotOpen);
    print_detail_line(input.path, reason);
    if (json != nullptr)
      json->failure(FailureCode::kCannotOpen, input.path, reason, messages::kCannotOpen);
    return {ImageOutcome::kNotOpened, false, reason};
  }
  ImageRun state(work, output, verbose, json);
  state.suspect = input.suspect;
  if (input.suspect) print_detail_line(input.path, "bad CRC");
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
  if (verbose || json != nullptr) note_unread_end(state, disks);
  // After the progress lines still buffered, as a warning.
  if (!state.recognised) {
    print_warning(messages::kNothingRecognised);
    if (json != nullptr) json->nothing_recognised();
  }
  if (json == nullptr) print(stdout, messages::kDone);
  return {state.warned ? ImageOutcome::kWarned : ImageOutcome::kVisited, state.recognised, {}};
}

}  // namespace tunerip
