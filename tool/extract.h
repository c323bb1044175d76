// The extraction tool: the disk loop and the two ways it cuts files out of
// a disk. Everything here works on one ToolState; the program has exactly
// one, with static lifetime.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "d88_image.h"

namespace tunerip {

// Twice 40 cylinders of 16 sectors of 256 bytes: a whole double-sided disk.
inline constexpr int kTransferBufferSize = 327'680;
inline constexpr int kFatSize = 256;
inline constexpr int kDirectorySize = 2'048;

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;

// The state of one run. What a read into a buffer does not reach is zeros,
// never what an earlier file or disk left there: a damaged disk gives
// files with zeros where its sectors are missing, and a warning.
struct ToolState {
  D88Image image;
  std::array<std::uint8_t, kTransferBufferSize> transfer_buffer{};
  std::array<std::uint8_t, kFatSize> fat_buffer{};
  std::array<std::uint8_t, kDirectorySize> directory_buffer{};
  bool dry_run = false;  // print what a run prints, but create no file
  bool verbose = false;  // one line on standard error for every disk
  bool warned = false;   // a warning was printed: the run ends with status 1
};

// The warnings for a damaged disk, on standard error; the run goes on. A
// file whose data may be incomplete, right after it is written:
void warn_partly_read(ToolState& state, const std::string& name);
// An allocation table or directory that came up short, right after the
// disk's message:
void warn_system_area_short(ToolState& state);
// With --verbose, one line on standard error for each of `flagged`, the
// sectors a file or the allocation table and directory used whose status
// byte marks them as bad; right after the warning they caused.
void note_flagged_sectors(const ToolState& state, const FlaggedSectors& flagged);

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

// Cuts one fixed file out of the selected disk. False when the output file
// cannot be created or written in full, or the image cannot be read.
bool extract_fixed_file(ToolState& state, const FixedFileEntry& entry);

// Runs a fixed sequence; false as soon as one file fails.
bool run_fixed_sequence(ToolState& state, const FixedSequence& sequence);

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
DirectoryDisk read_directory_disk(ToolState& state);

// Cuts every file of the directory that read_directory_disk() read. False
// when an output file cannot be created or written in full, or the image
// cannot be read (the run must then end).
bool extract_directory_files(ToolState& state, const DirectoryDisk& disk);

// Opens the image at `path` ("-" is standard input), visits every disk and
// prints every message. Returns the exit status.
int extract_image(ToolState& state, const char* path);

// The whole program: reads the command line, then prints the help or the
// version, or runs extract_image().
int run(ToolState& state, int argc, char* argv[]);

}  // namespace tunerip
