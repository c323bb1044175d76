// The extraction of one image, as the run calls it: the workspace the
// disks are read with and the visit of every disk of the image. What the
// disk code shares within itself is in disk_code.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "d88_image.h"
#include "image_input.h"
#include "output_file.h"

namespace tunerip {

class JsonReport;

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
  // --salvage: the runs of disks A and B and the clusters of disks C and D
  // are read sector by sector (D88Image::read_each_sector()), so that a
  // missing or short sector costs the file only its own bytes.
  bool salvage = false;
};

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

// Visits every disk of the image `input` holds and prints every message of
// it (with no source, that it cannot be opened), each failure message
// followed by its detail line, with the workspace's reader and buffers;
// its files are written through `output`. With `json`, the messages of
// standard output are its lines instead (json_report.h).
ImageReport extract_image(Workspace& work, ImageInput input, ImageOutput& output, bool verbose,
                          JsonReport* json = nullptr);

}  // namespace tunerip
