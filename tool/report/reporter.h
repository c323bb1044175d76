// What a run tells as it goes: one method for each event of the run, the
// images and the disks, which report here and never ask who listens. The
// console (console_reporter.h), --json (json_report.h) and the account of
// a window of the program's own (own_window.cpp) are its implementations,
// chosen once, where the options are read (run.cpp, own_window.cpp).
//
// Included by the run and the disk code, and by the reporters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "d88_image.h"
#include "report/file_trace.h"
#include "report/messages.h"

namespace tunerip {

struct ArchiveName;

// How the visit of one image ended.
enum class ImageOutcome : std::uint8_t {
  kVisited,     // every disk visited, no warning
  kWarned,      // every disk visited, but a warning was printed
  kNotOpened,   // there was no source: the image could not be opened
  kReadFailed,  // a read of the image failed: the image's visit ended there
  kStopped,     // the system could not make or write a file or its folder: the run ends,
                // unless the folder was the image's own (-b)
};

// What the visit of one image came to, for a run that accounts for each.
struct ImageReport {
  ImageOutcome outcome = ImageOutcome::kVisited;
  bool recognised = false;  // a disk of it was one the tool knows
  std::string reason;       // where the visit failed: the REASON of its detail line
};

// What a disk was taken for, as --json's disk line says it.
enum class DiskKind : std::uint8_t { kPassedOver, kA, kB, kCOrD };

// Its name in the --json lines and the listing ("A", "B", "C/D"); null for
// a disk passed over.
constexpr const char* kind_name(DiskKind kind) {
  switch (kind) {
    case DiskKind::kA:
      return "A";
    case DiskKind::kB:
      return "B";
    case DiskKind::kCOrD:
      return "C/D";
    case DiskKind::kPassedOver:
      break;
  }
  return nullptr;
}

// One file as its --json line tells it, after it was written, refused or
// listed.
struct FileLine {
  std::string_view stored;  // its name on the disk, Shift_JIS as stored
  std::string_view file;    // the name it is written under, as the system has it
  std::string_view path;    // where it is written, as the system has it
  int size = 0;
  bool written = false;                  // false in a dry run and for a refused name
  const std::string* refused = nullptr;  // why its name was refused, or null
  // false when some of its bytes were not read or came from a sector
  // flagged as bad, whether it was written or not: a file written so gets
  // the partial-read warning, a file passed over gets none
  bool complete = true;
};

// What a reporter may ask of a file beyond its line, at the cost of
// working it out: only a reporter that tells it does.
class FileFacts {
 public:
  // The CRC-32 of the bytes written.
  virtual std::uint32_t crc32() const = 0;
  // The file's trace from the records of its reads (every sector of them,
  // as Reporter::traces_reads() asks), begun and finished here.
  virtual void trace(FileTrace& trace) const = 0;

 protected:
  ~FileFacts() = default;
};

class Reporter {
 public:
  Reporter() = default;
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;
  virtual ~Reporter() = default;

  // Whether the reads of a file record every sector they visit, for its
  // trace; else only the flagged ones (ReadRecord's cheap form).
  virtual bool traces_reads() const { return false; }

  // The image `path` (as the run names it) is about to be opened; its
  // files would go into `folder` (OutputFolder's path, empty for the
  // current folder); `in_archive` names a member's archive. `number`
  // counts the images from 1, and `renamed` tells that the folder is not
  // the one -b gives its name (an earlier image took that).
  virtual void image_started(const std::string& path, const std::string& folder,
                             const ArchiveName* in_archive, int number, bool renamed) = 0;
  // A member `path` of an archive passed over: no image by its name, or an
  // archive inside the archive (`nested`), which is not opened.
  virtual void member_passed_over(const std::string& path, bool nested) = 0;
  // The image's bytes failed their archive's check.
  virtual void image_suspect(const std::string& path) = 0;
  // The selected disk of `image`, disk `index`, was taken for `kind` for
  // the reason `verdict` (the --verbose one).
  virtual void disk(D88Image& image, int index, DiskKind kind, const std::string& verdict) = 0;
  // The allocation table or directory of the disk just told came up short.
  virtual void system_area_short(int disk) = 0;
  // The sectors marked as bad (is_flagged()) among `visits`, those of a
  // file, or of the allocation table and directory, of disk `disk`; right
  // after the warning they caused.
  virtual void flagged_sectors(int disk, std::span<const SectorVisit> visits) = 0;

  // The first file of the image is about to go into `folder`, in a real
  // run: before its progress line and before the folder is made.
  virtual void first_file(const std::string& folder) = 0;
  // The progress line of the file `shown`, with the size a directory
  // file's line gives.
  virtual void cutting(std::string_view shown, std::optional<int> size) = 0;
  // The file of disk `disk` was written, refused or listed, as `line`
  // and `facts` tell.
  virtual void file(int disk, const FileLine& line, const FileFacts& facts) = 0;
  // The file `file` (as the system names it) is whole in `folder`, in a
  // real run, kept.
  virtual void file_written(const std::string& folder, const std::string& file) = 0;
  // The file `stored` of disk `disk` just written, `shown` as its
  // progress line shows it, may be incomplete: part of it could not be
  // read.
  virtual void partly_read(int disk, std::string_view stored, const std::string& shown) = 0;
  // The file `stored` of disk `disk` is passed over: its name `shown` was
  // refused in `folder` for `reason`.
  virtual void passed_over(int disk, std::string_view stored, const std::string& folder,
                           const std::string& shown, const std::string& reason) = 0;

  // A failure, `message`, of the image or the folder `path`, for `reason`.
  virtual void failure(const messages::Coded& message, const std::string& path,
                       const std::string& reason) = 0;
  // A file that could not be written: `shown` in `folder`, `file` as the
  // system has it, for `reason`.
  virtual void write_failure(const std::string& folder, const std::string& shown,
                             const std::string& file, const std::string& reason) = 0;

  // After the image's last disk (there are `disks`), what of it is not
  // read: asked of `image` only by a reporter that tells it, as counting
  // them reads what a plain run does not.
  virtual void unread_end(D88Image& image, int disks) = 0;
  // No disk of the image was recognised.
  virtual void nothing_recognised() = 0;
  // Every disk of the image was visited.
  virtual void image_done() = 0;
  // The visit of the image `path` ended as `report` says; `no_folder`
  // when that was its own -b folder failing to be made.
  virtual void image_ended(const std::string& path, const ImageReport& report, bool no_folder) = 0;
  // The run ended with `status`, after `images` images of the command line.
  virtual void run_ended(int status, int images) = 0;
};

// A reporter that passes every event on to another: the base of one that
// listens to some of them besides (the window's account).
class ForwardingReporter : public Reporter {
 public:
  explicit ForwardingReporter(Reporter& next) : next_(next) {}

  bool traces_reads() const override { return next_.traces_reads(); }
  void image_started(const std::string& path, const std::string& folder,
                     const ArchiveName* in_archive, int number, bool renamed) override {
    next_.image_started(path, folder, in_archive, number, renamed);
  }
  void member_passed_over(const std::string& path, bool nested) override {
    next_.member_passed_over(path, nested);
  }
  void image_suspect(const std::string& path) override { next_.image_suspect(path); }
  void disk(D88Image& image, int index, DiskKind kind, const std::string& verdict) override {
    next_.disk(image, index, kind, verdict);
  }
  void system_area_short(int disk) override { next_.system_area_short(disk); }
  void flagged_sectors(int disk, std::span<const SectorVisit> visits) override {
    next_.flagged_sectors(disk, visits);
  }
  void first_file(const std::string& folder) override { next_.first_file(folder); }
  void cutting(std::string_view shown, std::optional<int> size) override {
    next_.cutting(shown, size);
  }
  void file(int disk, const FileLine& line, const FileFacts& facts) override {
    next_.file(disk, line, facts);
  }
  void file_written(const std::string& folder, const std::string& file) override {
    next_.file_written(folder, file);
  }
  void partly_read(int disk, std::string_view stored, const std::string& shown) override {
    next_.partly_read(disk, stored, shown);
  }
  void passed_over(int disk, std::string_view stored, const std::string& folder,
                   const std::string& shown, const std::string& reason) override {
    next_.passed_over(disk, stored, folder, shown, reason);
  }
  void failure(const messages::Coded& message, const std::string& path,
               const std::string& reason) override {
    next_.failure(message, path, reason);
  }
  void write_failure(const std::string& folder, const std::string& shown, const std::string& file,
                     const std::string& reason) override {
    next_.write_failure(folder, shown, file, reason);
  }
  void unread_end(D88Image& image, int disks) override { next_.unread_end(image, disks); }
  void nothing_recognised() override { next_.nothing_recognised(); }
  void image_done() override { next_.image_done(); }
  void image_ended(const std::string& path, const ImageReport& report, bool no_folder) override {
    next_.image_ended(path, report, no_folder);
  }
  void run_ended(int status, int images) override { next_.run_ended(status, images); }

 private:
  Reporter& next_;
};

}  // namespace tunerip
