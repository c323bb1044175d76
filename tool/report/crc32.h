// The CRC-32 of ZIP and gzip (polynomial 0xEDB88320, reflected, initial
// value and final XOR 0xFFFFFFFF), over a file's bytes as they are written.
//
// Included by the disk code, for the CRC a file's --json line gives, and its
// test and benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tunerip {

// A CRC-32 taken piece by piece: update() with the bytes in order, then
// value(). A copy taken at any point goes on from there on its own.
class Crc32 {
 public:
  void update(const std::uint8_t* data, std::size_t len);
  void update(std::span<const std::uint8_t> bytes) { update(bytes.data(), bytes.size()); }
  // Goes on as update() would over `len` bytes whose own CRC (crc32_of())
  // is `crc`: a piece whose CRC is known costs one multiplication instead
  // of a pass over its bytes (and a power of x where its length differs
  // from the last piece's).
  void append(std::uint32_t crc, std::size_t len);
  // The CRC of the bytes so far (0 for none); updates may follow.
  std::uint32_t value() const { return ~state_; }
  void reset() { state_ = kInitial; }

 private:
  static constexpr std::uint32_t kInitial = 0xFFFF'FFFF;
  std::uint32_t state_ = kInitial;
  // x^(8 * shift_len_), as append() last used it (x^0 = 1 for 0 bytes,
  // bit 31 the coefficient of x^0).
  std::size_t shift_len_ = 0;
  std::uint32_t shift_ = 0x8000'0000;
};

// The CRC-32 of `bytes`.
inline std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
  Crc32 crc;
  crc.update(bytes);
  return crc.value();
}

}  // namespace tunerip
