// The CRC-32 against zlib's, on buffers of every short length, at every
// alignment, in pieces of every split, and on long random buffers.
#include "report/crc32.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace tunerip {
namespace {

std::uint32_t zlib_crc(const std::uint8_t* data, std::size_t len) {
  return static_cast<std::uint32_t>(crc32(0, data, static_cast<uInt>(len)));
}

std::vector<std::uint8_t> random_bytes(std::size_t len, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> bytes(len);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(gen());
  return bytes;
}

TEST(Crc32Test, MatchesZlibOnEveryShortLengthAndStart) {
  const std::vector<std::uint8_t> bytes = random_bytes(64 + 16, 1);
  for (std::size_t start = 0; start < 16; ++start) {
    for (std::size_t len = 0; len <= 64; ++len) {
      Crc32 crc;
      crc.update(bytes.data() + start, len);
      EXPECT_EQ(crc.value(), zlib_crc(bytes.data() + start, len)) << start << " " << len;
    }
  }
}

TEST(Crc32Test, MatchesZlibOnLongBuffersAcrossLaneBoundaries) {
  // Lengths about where a piece starts to be taken in lanes, and the sizes
  // of the files the tool writes.
  for (std::size_t len :
       {1'000U, 1'023U, 1'024U, 1'025U, 1'047U, 4'096U, 65'535U, 69'632U, 327'680U, 1'000'003U}) {
    const std::vector<std::uint8_t> bytes = random_bytes(len + 3, static_cast<unsigned>(len));
    for (std::size_t start = 0; start < 4; ++start) {
      EXPECT_EQ(crc32_of({bytes.data() + start, len}), zlib_crc(bytes.data() + start, len))
          << len << " from " << start;
    }
  }
}

TEST(Crc32Test, PiecesGiveTheCrcOfTheWhole) {
  const std::vector<std::uint8_t> bytes = random_bytes(5'000, 7);
  const std::uint32_t whole = zlib_crc(bytes.data(), bytes.size());
  for (std::size_t split : {0U, 1U, 7U, 8U, 1'023U, 2'500U, 4'999U, 5'000U}) {
    Crc32 crc;
    crc.update(bytes.data(), split);
    const Crc32 half = crc;
    crc.update(bytes.data() + split, bytes.size() - split);
    EXPECT_EQ(crc.value(), whole) << split;
    EXPECT_EQ(half.value(), zlib_crc(bytes.data(), split)) << split;
  }
  // A piece given by its own CRC joins as its bytes would.
  for (std::size_t split : {0U, 1U, 2'042U, 2'048U, 4'999U, 5'000U}) {
    Crc32 crc;
    crc.update(bytes.data(), split);
    crc.append(zlib_crc(bytes.data() + split, bytes.size() - split), bytes.size() - split);
    EXPECT_EQ(crc.value(), whole) << "appended after " << split;
  }
  Crc32 crc;
  EXPECT_EQ(crc.value(), 0U);
  crc.update(bytes);
  crc.reset();
  EXPECT_EQ(crc.value(), 0U);
}

}  // namespace
}  // namespace tunerip
