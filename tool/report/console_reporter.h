// The run's events as the console tells them: the messages on standard
// output and standard error, and with --verbose its lines.
//
// Included by the run (run.cpp, own_window.cpp) and by json_report.h,
// which tells standard error's part as this does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "report/reporter.h"

namespace tunerip {

class ConsoleReporter : public Reporter {
 public:
  explicit ConsoleReporter(bool verbose) : verbose_(verbose) {}

  void image_started(const std::string& path, const std::string& folder,
                     const ArchiveName* in_archive, int number, bool renamed) override;
  void member_passed_over(const std::string& path, bool nested) override;
  void image_suspect(const std::string& path) override;
  void disk(D88Image& image, int index, DiskKind kind, const std::string& verdict) override;
  void system_area_short(int disk) override;
  void flagged_sectors(int disk, std::span<const SectorVisit> visits) override;
  void first_file(const std::string& folder) override;
  void cutting(std::string_view shown, std::optional<int> size) override;
  void file(int disk, const FileLine& line, const FileFacts& facts) override;
  void file_written(const std::string& folder, const std::string& file) override;
  void partly_read(int disk, std::string_view stored, const std::string& shown) override;
  void passed_over(int disk, std::string_view stored, const std::string& folder,
                   const std::string& shown, const std::string& reason) override;
  void failure(const messages::Coded& message, const std::string& path,
               const std::string& reason) override;
  void write_failure(const std::string& folder, const std::string& shown, const std::string& file,
                     const std::string& reason) override;
  void unread_end(D88Image& image, int disks) override;
  void nothing_recognised() override;
  void image_done() override;
  void image_ended(const std::string& path, const ImageReport& report, bool no_folder) override;
  void run_ended(int status, int images) override;

 protected:
  bool verbose() const { return verbose_; }
  // The --verbose line of a disk, without its recognition message.
  void disk_line(const D88Image& image, int index, const std::string& verdict) const;
  // What of the image is not read, counted, with --verbose its lines;
  // each told to the hooks below as well.
  void tell_unread_end(D88Image& image, int disks);
  // The image holds `disks` more disks than those visited; `line` is the
  // --verbose line that says so.
  virtual void unread_disks(int disks, const std::string& line);
  // The image ends `bytes` into the header disk `disk` would have.
  virtual void cut_header(int disk, int bytes, const std::string& line);

 private:
  const bool verbose_;
};

}  // namespace tunerip
