// The listing of -l: for each image, in English on standard output, a line
// with its size and CRC-32, a line for each disk with its own and the CRC
// without its header's name and flags, a line for each file with its size,
// CRC-32, state and name (as its progress line shows it), and the image's
// totals; with several images, the run's totals last. The images are read
// as a dry run reads them, and standard error is the dry run's.
//
// An image's lines go out when the image ends, its header needing the CRC
// of all its bytes.
//
// Included by the run, where the options choose it (run.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/console.h"
#include "report/console_reporter.h"
#include "report/file_trace.h"
#include "report/identity.h"

namespace tunerip {

class ListingReporter final : public ConsoleReporter {
 public:
  explicit ListingReporter(bool verbose) : ConsoleReporter(verbose) {}

  bool traces_reads() const override { return true; }
  void image_started(const std::string& path, const std::string& folder,
                     const ArchiveName* in_archive, int number, bool renamed) override;
  // The disk's line, in place of its recognition message.
  void disk(D88Image& image, int index, DiskKind kind, const std::string& verdict) override;
  // No progress line: the name it would show is the file's in the listing.
  void cutting(std::string_view shown, std::optional<int> size) override;
  void file(int disk, const FileLine& line, const FileFacts& facts) override;
  // Reads the rest of the image, for its CRC.
  void unread_end(D88Image& image, int disks) override;
  void nothing_recognised() override;
  void image_done() override {}
  void image_ended(const std::string& path, const ImageReport& report, bool no_folder) override;
  void run_ended(int status, int images) override;

 private:
  void unread_disks(int disks, const std::string& line) override;
  void cut_header(int disk, int bytes, const std::string& line) override;

  // One line of the listing: text, a name shown as its kind says, text.
  struct Line {
    std::string before;
    Piece::Kind kind = Piece::Kind::kText;
    std::string name;
    std::string after;
  };
  void add(std::string before, Piece::Kind kind = Piece::Kind::kText, std::string name = {},
           std::string after = {});

  struct Totals {
    int files = 0;
    std::int64_t bytes = 0;
    int damaged = 0;
    int refused = 0;
  };

  ImageIdentity identity_;
  std::optional<WholeIdentity> whole_;
  FileTrace trace_;
  std::string shown_;
  std::vector<Line> lines_;
  Totals image_;
  Totals run_;
  int images_ = 0;
};

}  // namespace tunerip
