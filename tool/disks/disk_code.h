// What the disk code shares within itself: the visit of one image
// (disk_loop.cpp) and the two ways it cuts files out of a disk
// (fixed_extract.cpp, directory_extract.cpp). The run calls only
// extract.h.
//
// Included by the disk code (disks/) alone, and by the test of the traces it gives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "d88_image.h"
#include "disks/extract.h"
#include "output/image_output.h"
#include "report/reporter.h"

namespace tunerip {

// What the visit of one image works on: the run's reader and buffers, its
// output files, where it reports, whether it has warned and whether it
// has recognised a disk.
struct ImageRun {
  ImageRun(Workspace& workspace, ImageOutput& image_output, Reporter& reporter)
      : work(workspace), output(image_output), report(reporter) {
    record.every = reporter.traces_reads();
  }

  Workspace& work;
  ImageOutput& output;
  Reporter& report;
  // What a fixed file's read visited, cleared before each; in the form the
  // reporter asks for.
  ReadRecord record;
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

// Where a file's progress line goes: a fixed file's before its create, a
// directory file's, with its size, after it, whatever came of it. Both
// orders are part of the output the tool's users know; neither is to be
// made like the other.
enum class ProgressLine : std::uint8_t { kBeforeCreate, kAfterCreate };

// One file cut out of a disk, as the disk code hands it to write_file().
struct CutFile {
  std::string_view stored;  // its name on the disk, as stored
  // Its bytes, one slice after the other: what the reader's reads left,
  // held until the file is written.
  std::span<const platform::ByteSlice> slices;
  int size;
  bool whole;  // every byte read, from no flagged sector
  // The visits of its reads (the flagged ones among them, at least), for
  // the --verbose lines of its flagged sectors.
  std::span<const SectorVisit> visits;
  ProgressLine line;
};

// The steps of one output file, the same for every disk: named, its
// progress line, created, written and committed; a refused name passed
// over with its warning, a failure of the system the end of the run
// (kOutput, state.output.failure() says why); then the file told (its
// --json line, for which `facts` give the CRC and the trace), settled,
// and its warnings (part of it not read, its flagged sectors).
DiskFailure write_file(ImageRun& state, const CutFile& file, const FileFacts& facts);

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

// Cuts one fixed file out of the selected disk and writes it
// (write_file()); kImageRead when the image cannot be read.
DiskFailure extract_fixed_file(ImageRun& state, const FixedFileEntry& entry);

// Runs a fixed sequence; ends at the first file that fails, with its
// failure.
DiskFailure run_fixed_sequence(ImageRun& state, const FixedSequence& sequence);

// What read_directory_disk() found.
struct DirectoryDisk {
  bool ours = false;    // the allocation table and directory do not mark it foreign
  bool whole = false;   // both were read in full, from no flagged sector
  int fat_entries = 0;  // allocation-table entries read, from the first on
  ReadRecord record;    // the flagged sectors the two reads used
};

// Reads the selected disk's allocation table and directory into the
// state's buffers; what the reads do not reach is zeros, and so is a
// directory entry not read in full.
DirectoryDisk read_directory_disk(ImageRun& state);

// Cuts every file of the directory that read_directory_disk() read; ends
// at the first file that fails, with its failure, as extract_fixed_file().
DiskFailure extract_directory_files(ImageRun& state, const DirectoryDisk& disk);

}  // namespace tunerip
