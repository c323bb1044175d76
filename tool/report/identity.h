// What names an image and each of its disks in a catalogue: their size and
// the CRC-32 of their bytes as read, and of a disk's bytes with its
// header's name, reserved bytes and write-protect byte taken as zeros, so
// that two dumps of one disk under other names compare equal. Each byte of
// the image is read once for it: a disk's bytes when the disk is told, the
// rest (what lies between and after the disks) at the image's end, the
// disks' CRCs joined in without a second pass over their bytes.
//
// Included by the reporters that tell it: --json and the listing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "d88_image.h"

namespace tunerip {

// The bytes of a disk's header that crc32_bare takes as zeros: the name and
// reserved bytes (0x00 to 0x19) and the write-protect byte (0x1A).
inline constexpr int kBareHeaderBytes = 0x1B;

struct DiskIdentity {
  std::int64_t size = 0;  // the bytes the image holds of the disk
  std::uint32_t crc32 = 0;
  std::uint32_t crc32_bare = 0;
};

struct WholeIdentity {
  std::int64_t size = 0;
  std::uint32_t crc32 = 0;
};

class ImageIdentity {
 public:
  // Forgets the image before.
  void begin() { pieces_.clear(); }
  // The selected disk's bytes, from its offset for the size its header
  // gives, as far as the image holds them; kept for the image's CRC.
  DiskIdentity disk(D88Image& image);
  // The whole image, to its end: none where a read of it failed.
  std::optional<WholeIdentity> whole(D88Image& image);

 private:
  struct Stretch {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    std::uint32_t crc32 = 0;
  };
  std::vector<Stretch> pieces_;
};

}  // namespace tunerip
