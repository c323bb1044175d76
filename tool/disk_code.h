// What the disk code shares within itself: the visit of one image
// (disk_loop.cpp) and the two ways it cuts files out of a disk
// (fixed_extract.cpp, directory_extract.cpp). The run calls only
// extract.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "d88_image.h"
#include "extract.h"
#include "json_report.h"
#include "output_file.h"

namespace tunerip {

// What the visit of one image works on: the run's reader and buffers, its
// output files, whether it says what each disk was taken for, where its
// JSON lines go, whether it has warned and whether it has recognised a
// disk.
struct ImageRun {
  ImageRun(Workspace& workspace, ImageOutput& image_output, bool verbose_lines, JsonReport* report)
      : work(workspace), output(image_output), verbose(verbose_lines), json(report) {}

  Workspace& work;
  ImageOutput& output;
  const bool verbose;  // one line on standard error for every disk
  // With --json, the run's report: every message below goes to it in place
  // of standard output, and the reads of each file report to it. Null
  // otherwise, and then nothing of it is done.
  JsonReport* const json;
  bool warned = false;      // a warning was printed
  bool recognised = false;  // a disk's recognition message was printed
  // The image's bytes failed their archive's check: any of them may be
  // wrong, so every file gets the partial-read warning.
  bool suspect = false;
};

// What cut the disk code's work on an image short, if anything: the code
// that met it returns it, and the visit of the image ends on it.
enum class DiskFailure : std::uint8_t {
  kNone,
  kImageRead,  // a read of the image failed: nothing read after it is used
  kOutput,     // a file or its folder could not be made or written
};

// What the disk code tells of each file, on standard output, or with
// --json as the file's line. The progress lines (nothing with --json):
void say_fixed_file(const ImageRun& state, std::string_view name);
void say_directory_file(const ImageRun& state, const std::string& shown, int size);
// With --json, the line of the file `stored` just written, listed or
// passed over (its name refused: state.output.failure() says why) as
// `name`, `size` bytes whose CRC-32 is `crc`, from the trace of the reads
// (JsonReport::trace() finished); `complete` false when it gets the
// partial-read warning; then the file written is settled
// (ImageOutput::settle()). Nothing otherwise. False when the file could
// not be settled: a failure of the system, which ends the run.
bool report_file(ImageRun& state, std::string_view stored, const OutputName& name, int size,
                 std::uint32_t crc, bool complete);

// The warnings for a damaged disk, on standard error (and with --json as a
// line); the run goes on. A file whose data may be incomplete, right after
// it is written, `shown` as its progress line shows it:
void warn_partly_read(ImageRun& state, const std::string& shown, std::string_view stored);
// A file that could not be made or written, right after its failure (and
// with --json its file line): when its name was refused
// (OutputFailure::refused()), the warning that it was not written and the
// line that says why (with --json its warning line, of the file `stored`),
// and true: the run goes on with the next file. False,
// with nothing printed, for a failure of the system, which ends the run.
bool passed_over(ImageRun& state, std::string_view stored);
// An allocation table or directory that came up short, right after the
// disk's message:
void warn_system_area_short(ImageRun& state);
// With --verbose, one line on standard error for each of `flagged`, the
// sectors a file or the allocation table and directory used whose status
// byte marks them as bad; right after the warning they caused.
void note_flagged_sectors(const ImageRun& state, const FlaggedSectors& flagged);

// One output file at a fixed position of disk A or B.
struct FixedFileEntry {
  const char* name;
  int track;
  int c, h, r, n;  // ID of the first sector of the run
  int skip;        // bytes at the start of the run that are not written
  int size;        // bytes written
};

// A fixed sequence: its files in order, and the index of the file before
// which the sector range 1..5 is put in force.
struct FixedSequence {
  std::span<const FixedFileEntry> files;
  std::size_t range_from;
};

extern const FixedSequence kDiskASequence;
extern const FixedSequence kDiskBSequence;

// Cuts one fixed file out of the selected disk. kOutput when the output
// file cannot be created or written in full (state.output.failure() says
// why), kImageRead when the image cannot be read.
DiskFailure extract_fixed_file(ImageRun& state, const FixedFileEntry& entry);

// Runs a fixed sequence; ends at the first file that fails, with its
// failure.
DiskFailure run_fixed_sequence(ImageRun& state, const FixedSequence& sequence);

// What read_directory_disk() found.
struct DirectoryDisk {
  bool ours = false;       // the allocation table and directory do not mark it foreign
  bool whole = false;      // both were read in full, from no flagged sector
  int fat_entries = 0;     // allocation-table entries read, from the first on
  FlaggedSectors flagged;  // the flagged sectors the two reads used
};

// Reads the selected disk's allocation table and directory into the
// state's buffers; what the reads do not reach is zeros, and so is a
// directory entry not read in full.
DirectoryDisk read_directory_disk(ImageRun& state);

// Cuts every file of the directory that read_directory_disk() read; ends
// at the first file that fails, with its failure, as extract_fixed_file().
DiskFailure extract_directory_files(ImageRun& state, const DirectoryDisk& disk);

}  // namespace tunerip
