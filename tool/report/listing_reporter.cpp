/*
 * Gathers the text of a listing and prints it image by image. The handlers between image_started()
 * and image_ended() only store lines in lines_ and add to image_; image_ended() prints the header
 * first, then the stored lines and the totals, since the header needs the CRC-32 that unread_end()
 * obtains last. cutting() must come before file(), which takes the shown name from it. The image's
 * totals are then added to run_, which run_ended() prints.
 */
#include "report/listing_reporter.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

namespace tunerip {
namespace {

// `n` (not negative) with a comma between each group of three digits:
// "1,662,400".
std::string grouped(std::int64_t n) {
  // A comma goes before a digit when the digits left, itself included, are a multiple of three:
  // "1662400" gets one with 6 left and one with 3 left. The test i > 0 keeps "662400" from
  // starting with a comma. A minus sign would count as a digit, giving "-,100".
  const std::string digits = std::to_string(n);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string hex32(std::uint32_t crc) {
  // Eight digits and the terminating null; leading zeros are kept, so the column stays aligned.
  char text[9];
  std::snprintf(text, sizeof text, "%08" PRIx32, crc);
  return text;
}

// `text` padded with spaces to `width` bytes, at the right or the left.
std::string right(const std::string& text, std::size_t width) {
  // Text already as wide as the column is returned whole, not cut; it pushes the rest of its line
  // to the right.
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}
std::string left(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The ranges of a file's bytes, "31,844-69,632" (the first byte and the one
// after the last), joined by ", ".
std::string ranges(std::span<const ByteRange> list) {
  std::string text;
  for (const ByteRange& range : list) {
    if (!text.empty()) text += ", ";
    text += grouped(range.from) + "-" + grouped(range.to);
  }
  return text;
}

// The singular is for exactly 1, so zero reads "0 files, 0 bytes, 0 damaged, 0 refused".
std::string totals_text(int files, std::int64_t bytes, int damaged, int refused) {
  return grouped(files) + (files == 1 ? " file, " : " files, ") + grouped(bytes) +
         (bytes == 1 ? " byte, " : " bytes, ") + grouped(damaged) + " damaged, " +
         grouped(refused) + " refused";
}

// A name column as wide as a name of 8.3 and its dot, and as the widest
// size (7 digits and their commas).
constexpr std::size_t kNameWidth = 9;
constexpr std::size_t kSizeWidth = 9;
// "damaged" and "refused" have 7 letters, so 8 leaves a space after the longest state.
constexpr std::size_t kStateWidth = 8;

}  // namespace

// Stores a line without adding a line end: the caller puts it at the end of `after`, or of
// `before` where that is the whole line. The name stays apart from the text, so that print() can
// show it as its kind asks.
void ListingReporter::add(std::string before, Piece::Kind kind, std::string name,
                          std::string after) {
  lines_.push_back({std::move(before), kind, std::move(name), std::move(after)});
}

// Starts the image from nothing but leaves run_ and images_ alone. images_ is counted here, and
// run_ended() uses it in place of its own argument.
void ListingReporter::image_started(const std::string& path, const std::string& folder,
                                    const ArchiveName* in_archive, int number, bool renamed) {
  ConsoleReporter::image_started(path, folder, in_archive, number, renamed);
  ++images_;
  identity_.begin();
  whole_.reset();
  lines_.clear();
  image_ = {};
}

void ListingReporter::disk(D88Image& image, int index, DiskKind kind, const std::string& verdict) {
  disk_line(image, index, verdict);
  const DiskIdentity id = identity_.disk(image);
  // The quote that opens in the first part of the line is closed here, after the name.
  std::string after = "\"  " + std::string(kind_name(kind) != nullptr ? kind_name(kind) : "-") +
                      "  " + grouped(id.size) + " bytes  crc32 " + hex32(id.crc32) +
                      "  (without name and flags: " + hex32(id.crc32_bare) + ")";
  // The verdict is told for a disk passed over only; for the others the kind says enough.
  if (kind == DiskKind::kPassedOver) after += "  " + verdict;
  add("  disk " + std::to_string(index) + " \"", Piece::Kind::kDiskName, image.disk_name(),
      after + "\n");
}

void ListingReporter::cutting(std::string_view shown, std::optional<int> /*size*/) {
  // Copies the characters, as the view may not outlive this call and file() needs them later.
  shown_ = shown;
}

// A file has one state, and refusal goes first: one both refused and incomplete counts as refused,
// not as damaged. Its size is added to the bytes in each case, so the total covers files that were
// not written.
void ListingReporter::file(int /*disk*/, const FileLine& line, const FileFacts& facts) {
  ++image_.files;
  image_.bytes += line.size;
  std::string state = "ok";
  std::string details;
  if (line.refused != nullptr) {
    state = "refused";
    details = *line.refused;
    ++image_.refused;
  } else if (!line.complete) {
    state = "damaged";
    ++image_.damaged;
    facts.trace(trace_);
    // The 6-byte header of a file of disks C and D, then the file's bytes.
    auto add = [&details](const std::string& part) {
      // Joins the findings with "; ", as in "header missing; bytes 0-256 flagged". Inside this
      // block the name hides the member add(), which is called again after it.
      details += (details.empty() ? "" : "; ") + part;
    };
    if (trace_.header() == HeaderState::kMissing) add("header missing");
    if (trace_.header() == HeaderState::kFlagged) add("header flagged");
    if (!trace_.missing().empty()) add("bytes " + ranges(trace_.missing()) + " missing");
    if (!trace_.flagged().empty()) add("bytes " + ranges(trace_.flagged()) + " flagged");
    // Whole as read, but from an archive member whose check failed.
    if (details.empty()) details = "the archive's check failed";
  }
  std::string before = "    " + right(grouped(line.size), kSizeWidth) + "  " +
                       hex32(facts.crc32()) + "  " + left(state, kStateWidth) + " ";
  std::string after = "\n";
  if (!details.empty()) {
    // Pads the name only where details follow, so other lines end right after the name. A name of
    // 5 bytes gets 4 spaces; the comparison comes first because the subtraction is unsigned and
    // would wrap for a longer name.
    const std::size_t pad = shown_.size() < kNameWidth ? kNameWidth - shown_.size() : 0;
    after = std::string(pad, ' ') + "  " + details + "\n";
  }
  add(std::move(before), Piece::Kind::kName, shown_, std::move(after));
}

void ListingReporter::unread_end(D88Image& image, int disks) {
  tell_unread_end(image, disks);
  // Kept for the header; without this call a finished image is listed as "not read to its end".
  whole_ = identity_.whole(image);
}

// The text brings its own line end, so none is added here.
void ListingReporter::unread_disks(int /*disks*/, const std::string& line) { add("  " + line); }

void ListingReporter::cut_header(int /*disk*/, int /*bytes*/, const std::string& line) {
  add("  " + line);
}

void ListingReporter::nothing_recognised() {
  ConsoleReporter::nothing_recognised();
  add("  no disk recognised\n");
}

// Prints the stored lines and totals for a failed image too, so the files met before the failure
// are still listed under a header that gives the reason.
void ListingReporter::image_ended(const std::string& path, const ImageReport& report,
                                  bool /*no_folder*/) {
  std::string head;
  switch (report.outcome) {
    case ImageOutcome::kVisited:
    case ImageOutcome::kWarned:
      head = whole_.has_value()
                 ? "  " + grouped(whole_->size) + " bytes  crc32 " + hex32(whole_->crc32)
                 : std::string("  not read to its end");
      break;
    case ImageOutcome::kNotOpened:
      head = "  not opened: " + report.reason;
      break;
    case ImageOutcome::kReadFailed:
      head = "  not read: " + report.reason;
      break;
    case ImageOutcome::kStopped:
      head = "  stopped: " + report.reason;
      break;
  }
  print(stdout, {Piece::path(path), Piece::native(head), Piece::text("\n")});
  for (const Line& line : lines_) {
    print(stdout, {Piece::text(line.before), Piece{line.kind, line.name}, Piece::text(line.after)});
  }
  print(stdout,
        "  " + totals_text(image_.files, image_.bytes, image_.damaged, image_.refused) + "\n");
  // Added once, when the image ends; an image that never gets here is not in the run's totals.
  run_.files += image_.files;
  run_.bytes += image_.bytes;
  run_.damaged += image_.damaged;
  run_.refused += image_.refused;
  lines_.clear();
}

void ListingReporter::run_ended(int /*status*/, int /*images*/) {
  // With a single image the run's totals would only repeat the image's.
  if (images_ < 2) return;
  print(stdout, grouped(images_) + " images, " +
                    totals_text(run_.files, run_.bytes, run_.damaged, run_.refused) + "\n");
}

}  // namespace tunerip
