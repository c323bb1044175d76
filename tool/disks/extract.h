// The extraction of one image, as the run calls it: the workspace the
// disks are read with and the visit of every disk of the image. What the
// disk code shares within itself is in disk_code.h.
//
// Included by the run (cli/) and the extraction fuzzer: the disk code's one door.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "d88_image.h"
#include "input/image_input.h"
#include "output/image_output.h"
#include "report/reporter.h"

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
  // --salvage: the runs of disks A and B and the clusters of disks C and D
  // are read sector by sector (D88Image::read_each_sector()), so that a
  // missing or short sector costs the file only its own bytes.
  bool salvage = false;
};

// Visits every disk of the image `input` holds and tells `report` every
// event of it (with no source, that it cannot be opened), with the
// workspace's reader and buffers; its files are written through `output`.
ImageReport extract_image(Workspace& work, ImageInput input, ImageOutput& output, Reporter& report);

}  // namespace tunerip
