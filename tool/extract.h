// The extraction tool: the visit of one image's disks and the two ways it
// cuts files out of a disk.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "byte_source.h"
#include "d88_image.h"
#include "image_input.h"
#include "output_file.h"

namespace tunerip {

// Twice 40 cylinders of 16 sectors of 256 bytes: a whole double-sided disk.
inline constexpr int kTransferBufferSize = 327'680;
inline constexpr int kFatSize = 256;
inline constexpr int kDirectorySize = 2'048;

// The reader and the buffers the disks are read into: one set for the
// whole run (330 KB, with static lifetime in the program). What a read into
// a buffer does not reach is zeros, never what an earlier file, disk or
// image left there: a damaged disk gives files with zeros where its sectors
// are missing, and a warning.
struct Workspace {
  D88Image image;
  std::array<std::uint8_t, kTransferBufferSize> transfer_buffer{};
  std::array<std::uint8_t, kFatSize> fat_buffer{};
  std::array<std::uint8_t, kDirectorySize> directory_buffer{};
};

// What the visit of one image works on: the run's reader and buffers, its
// output files, whether it says what each disk was taken for, whether it
// has warned and whether it has recognised a disk.
struct ImageRun {
  ImageRun(Workspace& workspace, const OutputRules& rules, bool verbose_lines)
      : work(workspace),
        image(workspace.image),
        transfer_buffer(workspace.transfer_buffer),
        fat_buffer(workspace.fat_buffer),
        directory_buffer(workspace.directory_buffer),
        output(rules),
        verbose(verbose_lines) {}

  Workspace& work;
  // The workspace's members, by the names the disk code uses.
  D88Image& image;
  std::array<std::uint8_t, kTransferBufferSize>& transfer_buffer;
  std::array<std::uint8_t, kFatSize>& fat_buffer;
  std::array<std::uint8_t, kDirectorySize>& directory_buffer;
  ImageOutput output;
  const bool verbose;       // one line on standard error for every disk
  bool warned = false;      // a warning was printed
  bool recognised = false;  // a disk's recognition message was printed
};

// What cut the disk code's work on an image short, if anything: the code
// that met it returns it, and the visit of the image ends on it.
enum class DiskFailure : std::uint8_t {
  kNone,
  kImageRead,  // a read of the image failed: nothing read after it is used
  kOutput,     // a file or its folder could not be made or written
};

// The warnings for a damaged disk, on standard error; the run goes on. A
// file whose data may be incomplete, right after it is written:
void warn_partly_read(ImageRun& state, const std::string& name);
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

// How the visit of one image ended.
enum class ImageOutcome : std::uint8_t {
  kVisited,     // every disk visited, no warning
  kWarned,      // every disk visited, but a warning was printed
  kNotOpened,   // there was no source: the image could not be opened
  kReadFailed,  // a read of the image failed: the image's visit ended there
  kStopped,     // a file or its folder could not be made or written: the run must end
};

// Visits every disk of the image `input` holds and prints every message of
// it (with no source, that it cannot be opened), each failure message
// followed by its detail line, with the workspace's reader and buffers;
// output files follow `rules`.
ImageOutcome extract_image(Workspace& work, ImageInput input, const OutputRules& rules,
                           bool verbose);

}  // namespace tunerip
