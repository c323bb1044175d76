// The lines of --json (docs/json.md): in place of the recognition, progress
// and completion messages, one JSON object on standard output for each
// image, disk, file, warning, failure and note, and one at the end of each
// image and of the run. One report serves the whole run: its line, the
// trace of the file being written and the reports of that file's reads are
// kept from one file to the next, so that memory stays flat.
//
// Included by the run, where the options choose it (run.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "d88_image.h"
#include "report/console_reporter.h"
#include "report/file_trace.h"
#include "report/identity.h"
#include "report/json_line.h"

namespace tunerip {

// The --json reporter: standard error as the console tells it, and in
// place of standard output's messages the lines.
class JsonReporter final : public ConsoleReporter {
 public:
  explicit JsonReporter(bool verbose);

  bool traces_reads() const override { return true; }
  // The image as given and the folder its files go to (empty: the current
  // folder); a member of an archive is named by `in_archive` as well.
  // Starts the image's count of files.
  void image_started(const std::string& path, const std::string& folder,
                     const ArchiveName* in_archive, int number, bool renamed) override;
  void member_passed_over(const std::string& path, bool nested) override;
  // The note that the image's bytes failed their archive's check.
  void image_suspect(const std::string& path) override;
  // The disk's line: its header, its CRC-32 with and without the header's
  // name and flags, what it was taken for and why, its sectors.
  void disk(D88Image& image, int index, DiskKind kind, const std::string& verdict) override;
  void system_area_short(int disk) override;
  // No progress line.
  void cutting(std::string_view shown, std::optional<int> size) override;
  // The file's line, with its CRC-32 and trace.
  void file(int disk, const FileLine& file, const FileFacts& facts) override;
  void partly_read(int disk, std::string_view stored, const std::string& shown) override;
  void passed_over(int disk, std::string_view stored, const std::string& folder,
                   const std::string& shown, const std::string& reason) override;
  // A failure's line: its message and the PATH and REASON of its detail
  // line, as the system has them; a file's PATH is where it is written.
  void failure(const messages::Coded& message, const std::string& path,
               const std::string& reason) override;
  void write_failure(const std::string& folder, const std::string& shown, const std::string& file,
                     const std::string& reason) override;
  // The notes of disks left unread and of a header the image ends inside,
  // whether --verbose says them or not; the rest of the image read for
  // its CRC-32.
  void unread_end(D88Image& image, int disks) override;
  void nothing_recognised() override;
  // No completion message.
  void image_done() override;
  void image_ended(const std::string& path, const ImageReport& report, bool no_folder) override;
  void run_ended(int status, int images) override;

 private:
  void unread_disks(int disks, const std::string& line) override;
  void cut_header(int disk, int bytes, const std::string& line) override;
  // A warning's line: `message` with `name` in place of its "%s" if it has
  // one, the name read on its own (one that ends in a lead byte garbles
  // nothing after it); `file` the file's name as stored, or null for a
  // disk's warning.
  void warning(int disk, const std::string_view* file, const messages::Coded& message,
               std::string_view name = {});
  void failure_line(const messages::Coded& message, std::string_view path, std::string_view reason);
  void write();

  JsonLine line_;
  ImageIdentity identity_;
  std::optional<WholeIdentity> whole_;
  FileTrace trace_;
  std::vector<ListedSector> sectors_;
  int image_files_ = 0;
  int run_files_ = 0;
};

}  // namespace tunerip
