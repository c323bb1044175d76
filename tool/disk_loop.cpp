#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "console.h"
#include "extract.h"
#include "messages.h"
#include "options.h"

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

constexpr char kStandardInput[] = "-";

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

std::string hex_byte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// The --verbose line for the disk just visited: its index, its name as the
// header stores it (control bytes written as \xNN so that the line stays
// one line) and what the loop made of it. Progress lines still buffered go
// out first, so that both streams sent to one place keep their order.
void note_disk(const ToolState& state, int index, const std::string& verdict) {
  if (!state.verbose) return;
  std::string line = "disk " + std::to_string(index) + " \"";
  for (const char* p = state.image.disk_name(); *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte < kFirstPrintable || byte == kDelete) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
      line += escaped;
    } else {
      line += *p;
    }
  }
  line += "\": " + verdict + "\n";
  std::fflush(stdout);
  print(stderr, line);
}

std::string sector_count_text(int sectors) {
  return "track 1 has " + std::to_string(sectors) + (sectors == 1 ? " sector" : " sectors");
}

// Disks A and B, told apart by their marker. False when a file cannot be
// written.
bool visit_fixed_disk(ToolState& state, int index) {
  std::uint8_t* buffer = state.transfer_buffer.data();
  const int got = state.image.read_sector(kMarkerTrack, kMarkerC, kMarkerH, kMarkerR, kMarkerN,
                                          buffer, kMarkerSectorSize);
  if (state.image.read_failed()) return false;
  const std::string shape = sector_count_text(kFixedDiskSectors);
  if (got == 0) {
    note_disk(state, index,
              "passed over: " + shape + ", but track 0 has no marker sector (C 0, H 0, R 15, N 1)");
    return true;
  }
  // Byte 9 counts only if this read put it there: after a shorter read the
  // buffer still holds there what an earlier read left, which may well be
  // an A or a B.
  if (got <= kMarkerOffset) {
    note_disk(state, index,
              "passed over: " + shape + ", but the marker sector holds only " +
                  std::to_string(got) + (got == 1 ? " byte" : " bytes"));
    return true;
  }
  const std::uint8_t marker = buffer[kMarkerOffset];
  if (marker == 'A') {
    note_disk(state, index, "disk A: " + shape + " and the marker is A");
    print(stdout, messages::kDiskA);
    return run_fixed_sequence(state, kDiskASequence);
  }
  if (marker == 'B') {
    note_disk(state, index, "disk B: " + shape + " and the marker is B");
    print(stdout, messages::kDiskB);
    return run_fixed_sequence(state, kDiskBSequence);
  }
  note_disk(
      state, index,
      "passed over: " + shape + ", but the marker is " + hex_byte(marker) + ", neither A nor B");
  return true;
}

// Disks C and D, told from other 16-sector disks by their allocation table
// and directory. False when a file cannot be written.
bool visit_directory_disk(ToolState& state, int index) {
  const std::string shape = sector_count_text(kDirectoryDiskSectors) + " or more";
  const DirectoryDisk disk = read_directory_disk(state);
  if (state.image.read_failed()) return false;
  if (!disk.ours) {
    note_disk(state, index,
              "passed over: " + shape + ", but allocation-table byte 0 is " +
                  hex_byte(state.fat_buffer[0]) + " and directory byte 0 (" +
                  hex_byte(state.directory_buffer[0]) + ") is odd");
    return true;
  }
  note_disk(state, index,
            "disk C or D: " + shape + ", and the allocation table and directory pass the test");
  print(stdout, messages::kDiskCOrD);
  if (!disk.whole) warn_system_area_short(state);
  note_flagged_sectors(state, disk.flagged);
  return extract_directory_files(state, disk);
}

// Ends the run on a failed read of the image, which is checked before
// anything read is used, so that no further file is created; or on a file
// that cannot be written. Like every failure message, it goes out before
// standard output is flushed.
int stop_run(const D88Image& image) {
  if (image.read_failed()) {
    print(stderr, messages::kCannotRead);
  } else {
    report_write_failure();
  }
  return kExitFailure;
}

// A warning goes out after the progress lines still buffered, so that both
// streams sent to one place keep their order.
void warn(ToolState& state) {
  std::fflush(stdout);
  state.warned = true;
}

}  // namespace

void warn_partly_read(ToolState& state, const std::string& name) {
  warn(state);
  print_partly_read(name);
}

void warn_system_area_short(ToolState& state) {
  warn(state);
  print(stderr, messages::kSystemAreaShort);
}

void note_flagged_sectors(const ToolState& state, const FlaggedSectors& flagged) {
  if (!state.verbose) return;
  for (const FlaggedSector& sector : flagged) {
    const char* meaning = messages::kStatusOtherError;
    switch (sector.status) {
      case SectorHeader::kStatusIdCrcError:
        meaning = messages::kStatusIdCrcError;
        break;
      case SectorHeader::kStatusDataCrcError:
        meaning = messages::kStatusDataCrcError;
        break;
      case SectorHeader::kStatusNoAddressMark:
        meaning = messages::kStatusNoAddressMark;
        break;
      case SectorHeader::kStatusNoDataMark:
        meaning = messages::kStatusNoDataMark;
        break;
      default:
        break;
    }
    char line[96];
    std::snprintf(line, sizeof line, messages::kFlaggedSector, state.image.selected_disk(),
                  unsigned{sector.id.c}, unsigned{sector.id.h}, unsigned{sector.id.r},
                  unsigned{sector.id.n}, unsigned{sector.status}, meaning);
    std::fflush(stdout);
    print(stderr, line);
  }
}

int extract_image(ToolState& state, const char* path) {
  D88Image& image = state.image;
  // "-" is standard input, as is the custom; "./-" names a file.
  const bool opened = std::strcmp(path, kStandardInput) == 0
                          ? image.open_source(standard_input_source())
                          : image.open(path);
  if (!opened) {
    print(stderr, messages::kCannotOpen);
    return kExitFailure;
  }
  if (image.read_failed()) return stop_run(image);
  std::uint8_t* buffer = state.transfer_buffer.data();

  const int disks = image.disk_count();
  for (int i = 0; i < disks; ++i) {
    image.select_disk(i);
    const int sectors =
        image.list_sector_ids(kShapeTrack, buffer, kMaxListedIds * kIdSize) / kIdSize;
    if (image.read_failed()) return stop_run(image);
    bool ok = true;
    if (sectors == kFixedDiskSectors) {
      ok = visit_fixed_disk(state, i);
    } else if (sectors == kDirectoryDiskSectors) {
      ok = visit_directory_disk(state, i);
    } else if (!image.has_track(kShapeTrack)) {
      note_disk(state, i, "passed over: track 1 is absent");
    } else {
      note_disk(state, i, "passed over: " + sector_count_text(sectors) + ", neither 5 nor 16");
    }
    if (!ok) return stop_run(image);
  }
  print(stdout, messages::kDone);
  return state.warned ? kExitFailure : kExitOk;
}

int run(ToolState& state, int argc, char* argv[]) {
  const std::span<const char* const> args =
      argc > 0 ? std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1))
               : std::span<const char* const>();
  const Options options = parse_options(args);
  switch (options.action) {
    case Options::Action::kHelp:
      print(stdout, messages::kHelp);
      return finish_console(kExitOk);
    case Options::Action::kVersion:
      print_version_line(TUNERIP_VERSION);
      return finish_console(kExitOk);
    case Options::Action::kUsage:
      print(stderr, messages::kUsage);
      return kExitFailure;
    case Options::Action::kExtract:
      break;
  }
  state.dry_run = options.dry_run;
  state.verbose = options.verbose;
  return finish_console(extract_image(state, options.image));
}

}  // namespace tunerip
