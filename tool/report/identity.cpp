/*
 * Takes the CRC of each disk and then of the whole image without reading the disks' bodies twice.
 * disk() joins one CRC of the body to two versions of the header, and notes the stretch it covered
 * in pieces_. whole() walks those stretches in order and reads only what they leave out, so it
 * comes after the disk() calls for the image.
 */
#include "report/identity.h"

#include <algorithm>
#include <array>
#include <limits>

#include "report/crc32.h"

namespace tunerip {
namespace {

// The CRC-32 of the image's bytes from `pos` on, at most `len` of them;
// `read` gets how many there were.
std::uint32_t crc_of_bytes(D88Image& image, std::int64_t pos, std::int64_t len,
                           std::int64_t& read) {
  Crc32 crc;
  read = image.visit_bytes(
      pos, len, [&crc](const std::uint8_t* data, std::size_t size) { crc.update(data, size); });
  return crc.value();
}

}  // namespace

DiskIdentity ImageIdentity::disk(D88Image& image) {
  const std::int64_t offset = image.disk_offset();
  std::array<std::uint8_t, kBareHeaderBytes> head{};
  std::int64_t head_size = 0;
  // The bytes may arrive in several pieces; head_size is both the place for the next one and the
  // count of those really read.
  image.visit_bytes(offset, kBareHeaderBytes, [&](const std::uint8_t* data, std::size_t size) {
    std::copy_n(data, size, head.begin() + head_size);
    head_size += static_cast<std::int64_t>(size);
  });
  std::int64_t rest_size = 0;
  const std::int64_t rest_len = std::max<std::int64_t>(0, image.disk_size() - head_size);
  // A short head means no more bytes followed, so the rest is empty: CRC 0 over 0 bytes, which
  // append() takes as nothing.
  const std::uint32_t rest = head_size == kBareHeaderBytes
                                 ? crc_of_bytes(image, offset + head_size, rest_len, rest_size)
                                 : 0;
  const auto rest_bytes = static_cast<std::size_t>(rest_size);
  const std::array<std::uint8_t, kBareHeaderBytes> zeros{};
  // A disk size below kBareHeaderBytes counts only that many bytes of the head.
  const auto head_bytes =
      static_cast<std::size_t>(std::min<std::int64_t>(head_size, image.disk_size()));
  Crc32 whole;
  whole.update(head.data(), head_bytes);
  whole.append(rest, rest_bytes);
  Crc32 bare;
  bare.update(zeros.data(), head_bytes);
  bare.append(rest, rest_bytes);
  const std::int64_t size = static_cast<std::int64_t>(head_bytes) + rest_size;
  // The stretch ends where the bytes read ended, not where the disk's stated size would put it, so
  // whole() never counts bytes that were not there.
  pieces_.push_back({offset, offset + size, whole.value()});
  return {size, whole.value(), bare.value()};
}

std::optional<WholeIdentity> ImageIdentity::whole(D88Image& image) {
  // The walk below only moves forward, so the stretches must be in order of their start.
  std::sort(pieces_.begin(), pieces_.end(),
            [](const Stretch& a, const Stretch& b) { return a.begin < b.begin; });
  Crc32 crc;
  std::int64_t pos = 0;
  // The bytes before `to` not yet counted, read; false at the image's end.
  auto read_to = [&](std::int64_t to) {
    std::int64_t read = 0;
    const std::uint32_t part = crc_of_bytes(image, pos, to - pos, read);
    crc.append(part, static_cast<std::size_t>(read));
    pos += read;
    return pos == to;
  };
  // With stretches [0,100) and [150,250), only bytes 100 to 149 and those from 250 on are read.
  for (const Stretch& piece : pieces_) {
    // A disk that overlaps what came before is read again with the rest.
    if (piece.begin < pos || piece.end == piece.begin) continue;
    if (!read_to(piece.begin)) break;
    crc.append(piece.crc32, static_cast<std::size_t>(piece.end - piece.begin));
    pos = piece.end;
  }
  // Reads the tail; its false result is expected, as the image ends long before this limit.
  read_to(std::numeric_limits<std::int64_t>::max());
  if (image.read_failed()) return std::nullopt;
  return WholeIdentity{pos, crc.value()};
}

}  // namespace tunerip
