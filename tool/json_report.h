// The lines of --json (docs/json.md): in place of the recognition, progress
// and completion messages, one JSON object on standard output for each
// image, disk, file, warning, failure and note, and one at the end of each
// image and of the run. One report serves the whole run: its line, the
// trace of the file being written and the reports of that file's reads are
// kept from one file to the next, so that memory stays flat.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive_input.h"
#include "crc32.h"
#include "d88_image.h"
#include "extract.h"
#include "file_trace.h"
#include "json_line.h"

namespace tunerip {

// What a disk was taken for, as its line says it.
enum class DiskKind : std::uint8_t { kPassedOver, kA, kB, kCOrD };

// The warnings, and the failures, by the codes their lines give.
enum class WarningCode : std::uint8_t { kPartUnread, kSystemAreaUnread, kNotWritten };
enum class FailureCode : std::uint8_t { kCannotOpen, kCannotRead, kCannotWrite, kCannotMakeFolder };

// One file as its line tells it. The trace is the report's own (trace()).
struct FileLine {
  std::string_view stored;  // its name on the disk, Shift_JIS as stored
  std::string_view file;    // the name it is written under, as the system has it
  std::string_view path;    // where it is written, as the system has it
  int size = 0;
  std::uint32_t crc32 = 0;               // of the bytes written
  bool written = false;                  // false in a dry run and for a refused name
  const std::string* refused = nullptr;  // why its name was refused, or null
  // false when some of its bytes were not read or came from a sector
  // flagged as bad, whether it was written or not: a file written so gets
  // the partial-read warning, a file passed over gets none
  bool complete = true;
};

class JsonReport {
 public:
  JsonReport();

  // What a file's reads report, cleared before each read that is traced,
  // and the trace they make.
  ReadReport& read_report() { return read_report_; }
  FileTrace& trace() { return trace_; }

  // The image as given and the folder its files go to (empty: the current
  // folder). Starts the image's count of files.
  // A member of an archive is named by `in_archive` as well.
  void image(std::string_view path, const std::string& folder,
             const ArchiveName* in_archive = nullptr);
  // A member of an archive passed over: no image by its name, or an
  // archive inside the archive (`nested`), which is not opened.
  void member_passed_over(std::string_view path, bool nested);
  // The selected disk of `image`, visited as `kind` for the reason `why`
  // (the --verbose verdict).
  void disk(D88Image& image, DiskKind kind, const std::string& why);
  // A file of disk `disk`, after it was written, refused or listed; its
  // trace() is finished.
  void file(int disk, const FileLine& file);
  // A warning as printed on standard error: `message` its Shift_JIS text
  // (the line end left out) and `english` its gloss, each a message of
  // messages.h with `name` in place of its "%s" if it has one, the name
  // read on its own (one that ends in a lead byte garbles nothing after
  // it); `file` the file's name as stored, or null for a disk's warning.
  void warning(int disk, const std::string_view* file, WarningCode code, std::string_view message,
               std::string_view english, std::string_view name = {});
  // A failure: its message (Shift_JIS) and the PATH and REASON of its
  // detail line, as the system has them.
  void failure(FailureCode code, std::string_view path, std::string_view reason,
               std::string_view message);
  // No disk of the image was recognised.
  void nothing_recognised();
  // The image holds `disks` more disks than those visited, and they are not
  // read; `line` is the --verbose line that says so (its line end left
  // out), the note's message and its gloss alike.
  void unread_disks(int disks, std::string_view line);
  // The image ends `bytes` into the header disk `disk` would have; `line`
  // as above.
  void cut_header(int disk, int bytes, std::string_view line);
  // The image's visit ended with `outcome`; `no_folder` when that was its
  // own -b folder failing to be made.
  void image_end(std::string_view path, ImageOutcome outcome, bool no_folder);
  // The run's end, with its exit status.
  void summary(int status, int images);

 private:
  void write();

  JsonLine line_;
  FileTrace trace_;
  ReadReport read_report_;
  std::vector<ListedSector> sectors_;
  int image_files_ = 0;
  int run_files_ = 0;
};

}  // namespace tunerip
