/*
 * Turns the events of a run into console lines: progress and recognition messages go to standard
 * output; warnings, failures and --verbose lines go to standard error. The one state is the
 * verbose flag, fixed at construction. Warnings flush standard output first and so keep their
 * place after the progress lines, while failures and detail lines flush nothing. Events the
 * console has no line for have empty bodies, and what is left unread at an image's end is also
 * handed to virtual hooks that a derived class can override.
 */
#include "report/console_reporter.h"

#include <cstdio>

#include "report/console.h"
#include "report/messages.h"

namespace tunerip {
namespace {

// A disk's recognition message, by what it was taken for.
const char* recognition(DiskKind kind) {
  switch (kind) {
    case DiskKind::kA:
      return messages::kDiskA;
    case DiskKind::kB:
      return messages::kDiskB;
    case DiskKind::kCOrD:
      return messages::kDiskCOrD;
    case DiskKind::kPassedOver:
      break;
  }
  // Null stands for "no message": disk() has to test for it, since a string_view cannot be made
  // from a null pointer.
  return nullptr;
}

}  // namespace

void ConsoleReporter::image_started(const std::string& /*path*/, const std::string& folder,
                                    const ArchiveName* /*in_archive*/, int number, bool renamed) {
  if (renamed && verbose_) {
    print_warning({Piece::text(messages::verbose_image_folder(number)), Piece::native(folder),
                   Piece::text("\n")});
  }
}

void ConsoleReporter::member_passed_over(const std::string& path, bool nested) {
  if (!verbose_) return;
  print_warning({Piece::native(path), Piece::text(nested ? messages::kVerboseArchiveNotOpened
                                                         : messages::kVerboseNotAnImage)});
}

// Told without --verbose too. A detail line does not flush standard output, so progress lines
// still buffered can come out after it.
void ConsoleReporter::image_suspect(const std::string& path) { print_detail_line(path, "bad CRC"); }

void ConsoleReporter::disk_line(const D88Image& image, int index,
                                const std::string& verdict) const {
  if (verbose_) print_disk_line(index, image.disk_name(), verdict);
}

void ConsoleReporter::disk(D88Image& image, int index, DiskKind kind, const std::string& verdict) {
  // The --verbose line goes first: printing it flushes what earlier disks left in standard output,
  // and this disk's recognition message then follows it.
  disk_line(image, index, verdict);
  if (const char* message = recognition(kind)) print(stdout, message);
}

void ConsoleReporter::system_area_short(int /*disk*/) {
  print_warning(messages::kSystemAreaShort.text);
}

void ConsoleReporter::flagged_sectors(int disk, std::span<const SectorVisit> visits) {
  if (!verbose_) return;
  for (const SectorVisit& sector : visits) {
    if (!is_flagged(sector)) continue;
    print_warning(messages::verbose_flagged_sector_line(disk, sector.id.c, sector.id.h, sector.id.r,
                                                        sector.id.n, sector.status));
  }
}

void ConsoleReporter::first_file(const std::string& /*folder*/) {}

void ConsoleReporter::cutting(std::string_view shown, std::optional<int> size) {
  // Presence decides, not the value: a size of 0 still gives a directory line, showing 0.
  if (size.has_value()) {
    print_directory_line(std::string(shown), *size);
  } else {
    print_fixed_line(shown);
  }
}

void ConsoleReporter::file(int /*disk*/, const FileLine& /*line*/, const FileFacts& /*facts*/) {}

void ConsoleReporter::file_written(const std::string& /*folder*/, const std::string& /*file*/) {}

void ConsoleReporter::partly_read(int /*disk*/, std::string_view /*stored*/,
                                  const std::string& shown) {
  print_partly_read(shown);
}

void ConsoleReporter::passed_over(int /*disk*/, std::string_view /*stored*/,
                                  const std::string& folder, const std::string& shown,
                                  const std::string& reason) {
  // The warning comes first because it flushes standard output; the detail line does not, and
  // relies on that to follow the progress lines.
  print_not_written(shown);
  print_detail_line(folder, shown, reason);
}

void ConsoleReporter::failure(const messages::Coded& message, const std::string& path,
                              const std::string& reason) {
  print_failure(message.text);
  print_detail_line(path, reason);
}

void ConsoleReporter::write_failure(const std::string& folder, const std::string& shown,
                                    const std::string& /*file*/, const std::string& reason) {
  print_failure(messages::kCannotWrite.text);
  print_detail_line(folder, shown, reason);
}

// The --verbose line of a header the image ends inside needs a disk
// before it: a file without one whole disk header (a text file, say) gets
// only the note that no disk was recognised there.
void ConsoleReporter::tell_unread_end(D88Image& image, int disks) {
  if (const int unread = image.count_unread_disks(); unread > 0) {
    const std::string line = messages::verbose_unread_disks_line(unread, disks);
    if (verbose_) print_warning(line);
    // Called without --verbose as well, so an override gets the count and the finished line even
    // when nothing is printed.
    unread_disks(unread, line);
  }
  if (const D88Image::CutHeader cut = image.cut_header(); cut.bytes > 0) {
    const std::string line = messages::verbose_cut_header_line(cut.disk, cut.bytes);
    if (verbose_ && disks > 0) print_warning(line);
    // Outside the test on `disks`: with no disk and 16 bytes of a header, nothing is printed, yet
    // the hook is told of the 16 bytes.
    cut_header(cut.disk, cut.bytes, line);
  }
}

// Empty because tell_unread_end() has printed the line by now; printing it here would show it
// twice.
void ConsoleReporter::unread_disks(int /*disks*/, const std::string& /*line*/) {}

void ConsoleReporter::cut_header(int /*disk*/, int /*bytes*/, const std::string& /*line*/) {}

// Counted only with --verbose, so that a plain run reads nothing of the
// disks past the first 64.
void ConsoleReporter::unread_end(D88Image& image, int disks) {
  if (verbose_) tell_unread_end(image, disks);
}

void ConsoleReporter::nothing_recognised() { print_warning(messages::kNothingRecognised.text); }

void ConsoleReporter::image_done() { print(stdout, messages::kDone); }

void ConsoleReporter::image_ended(const std::string& /*path*/, const ImageReport& /*report*/,
                                  bool /*no_folder*/) {}

void ConsoleReporter::run_ended(int /*status*/, int /*images*/) {}

}  // namespace tunerip
