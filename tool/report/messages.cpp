/*
 * Builds the messages that depend on numbers or names and returns them as strings; printing is
 * left to the callers. The verdict functions, from track_1_absent() to directory_disk(), return a
 * phrase without a line end, which verbose_disk_tail() completes, while the functions whose names
 * end in _line return a whole line with its end. The small helpers at the top keep the wording of
 * sector counts, bytes and quoted options the same throughout.
 */
#include "report/messages.h"

#include <cstdio>

#include "d88_image.h"

namespace tunerip::messages {
namespace {

// Meant for byte values: 0xB0 gives "0xB0", and 5 gives "0x05". The buffer has room for five hex
// digits, and snprintf() would cut a longer number short.
std::string hex_byte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// Zero takes the plural: "track 1 has 0 sectors".
std::string sector_count_text(int sectors) {
  return "track 1 has " + std::to_string(sectors) + (sectors == 1 ? " sector" : " sectors");
}

std::string directory_shape(int sectors) { return sector_count_text(sectors) + " or more"; }

// `option` between quotes, as GNU tools quote an argument.
std::string quoted(std::string_view option) {
  // The option is put in as given; a quote inside it is not escaped.
  std::string text = "'";
  text.append(option).append("'");
  return text;
}

}  // namespace

std::string unknown_option(std::string_view option) { return "unknown option " + quoted(option); }

std::string option_takes_no_argument(std::string_view option) {
  return "option " + quoted(option) + " takes no argument";
}

// `bytes_taken` says whether this system accepts "bytes". Where it does not, "bytes" itself can be
// the invalid value: "invalid argument 'bytes' for '--names' (only 'utf-8' on this system)".
std::string invalid_names(std::string_view value, bool bytes_taken) {
  return "invalid argument " + quoted(value) + " for '--names' (" +
         (bytes_taken ? "'bytes' or 'utf-8'" : "only 'utf-8' on this system") + ")";
}

std::string option_needs_argument(std::string_view option) {
  return "option " + quoted(option) + " requires an argument";
}

std::string verbose_image_folder(int number) {
  return "image " + std::to_string(number) + ": files go to ";
}

// Each part starts with its own comma, so the result can be put straight after the count of files:
// (2, 1) gives ", 2 passed over, 1 read in part", and (0, 0) gives nothing.
std::string files_met(int passed_over, int read_in_part) {
  std::string met;
  if (passed_over > 0) met += ", " + std::to_string(passed_over) + " passed over";
  if (read_in_part > 0) met += ", " + std::to_string(read_in_part) + " read in part";
  return met;
}

// Opens the quote that verbose_disk_tail() closes; the caller prints the name between the two, so
// both are needed for a whole line.
std::string verbose_disk_head(int index) { return "disk " + std::to_string(index) + " \""; }

std::string verbose_disk_tail(const std::string& verdict) { return "\": " + verdict + "\n"; }

std::string track_1_absent() { return "passed over: track 1 is absent"; }

std::string neither_shape(int sectors, int fixed_sectors, int directory_sectors) {
  return "passed over: " + sector_count_text(sectors) + ", neither " +
         std::to_string(fixed_sectors) + " nor " + std::to_string(directory_sectors);
}

// The IDs in the text are fixed words, so they must be kept in step with the sector the disk code
// looks for.
std::string no_marker_sector(int sectors) {
  return "passed over: " + sector_count_text(sectors) +
         ", but track 0 has no marker sector (C 0, H 0, R 15, N 1)";
}

std::string marker_sector_short(int sectors, int bytes) {
  return "passed over: " + sector_count_text(sectors) + ", but the marker sector holds only " +
         std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string fixed_disk(int sectors, char letter) {
  return std::string("disk ") + letter + ": " + sector_count_text(sectors) + " and the marker is " +
         letter;
}

std::string foreign_marker(int sectors, unsigned marker) {
  return "passed over: " + sector_count_text(sectors) + ", but the marker is " + hex_byte(marker) +
         ", neither A nor B";
}

// The text itself says that the directory byte is odd; the function does not test it, so the
// caller must have done so.
std::string foreign_system_area(int sectors, unsigned fat_byte, unsigned directory_byte) {
  return "passed over: " + directory_shape(sectors) + ", but allocation-table byte 0 is " +
         hex_byte(fat_byte) + " and directory byte 0 (" + hex_byte(directory_byte) + ") is odd";
}

std::string directory_disk(int sectors) {
  return "disk C or D: " + directory_shape(sectors) +
         ", and the allocation table and directory pass the test";
}

// The index is the first argument though the text names the bytes first; both are int, so the
// compiler does not notice a swap.
std::string verbose_cut_header_line(int index, int bytes) {
  return "image ends " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") +
         " into the header of disk " + std::to_string(index) + "; nothing after it is read\n";
}

std::string verbose_unread_disks_line(int unread, int visited) {
  // Disks are counted from 0, so the last of 64 visited is disk 63. `visited` must be at least 1,
  // or the text would name disk -1.
  return "image holds " + std::to_string(unread) + (unread == 1 ? " more disk" : " more disks") +
         " after disk " + std::to_string(visited - 1) + "; only the first " +
         std::to_string(visited) + " are read\n";
}

std::string verbose_flagged_sector_line(int index, unsigned c, unsigned h, unsigned r, unsigned n,
                                        unsigned status) {
  // The meaning kept for a status that none of the cases names; the status byte is printed beside
  // it in hex, so the value is not lost.
  const char* meaning = "error";
  switch (status) {
    case SectorHeader::kStatusIdCrcError:
      meaning = "ID CRC error";
      break;
    case SectorHeader::kStatusDataCrcError:
      meaning = "data CRC error";
      break;
    case SectorHeader::kStatusNoAddressMark:
      meaning = "no address mark";
      break;
    case SectorHeader::kStatusNoDataMark:
      meaning = "no data mark";
      break;
    default:
      break;
  }
  return "disk " + std::to_string(index) + ": sector (C " + std::to_string(c) + ", H " +
         std::to_string(h) + ", R " + std::to_string(r) + ", N " + std::to_string(n) +
         "): status " + hex_byte(status) + " (" + meaning + ")\n";
}

}  // namespace tunerip::messages
