// The speed of the CRC-32 the JSON output gives each file: MB/s over
// buffers of the sizes the workloads write (65,535 bytes, wide; 64, deep;
// 69,632, the largest fixed file), the median of 7 passes of about 256 MB;
// beside it, for the figure that keeps the tool's lanes, a plain
// slice-by-8 (eight bytes a step, one lane), checked against it.
//
//   crc32_speed
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "report/crc32.h"

namespace {

constexpr double kPassBytes = 256e6;
constexpr int kPasses = 7;

// Slice-by-8 of the same CRC (reflected 0xEDB88320): table k steps a byte
// that lies k bytes before the end of an 8-byte step.
class SliceBy8 {
 public:
  SliceBy8() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? (c >> 1) ^ 0xEDB8'8320U : c >> 1;
      tables_[0][i] = c;
    }
    for (std::size_t k = 1; k < 8; ++k) {
      for (std::size_t i = 0; i < 256; ++i) {
        tables_[k][i] = (tables_[k - 1][i] >> 8) ^ tables_[0][tables_[k - 1][i] & 0xFF];
      }
    }
  }

  std::uint32_t operator()(const std::vector<std::uint8_t>& buffer) const {
    std::uint32_t crc = 0xFFFF'FFFF;
    const std::uint8_t* p = buffer.data();
    std::size_t len = buffer.size();
    for (; len >= 8; p += 8, len -= 8) {
      const std::uint32_t low = crc ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                       std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
      crc = tables_[7][low & 0xFF] ^ tables_[6][(low >> 8) & 0xFF] ^
            tables_[5][(low >> 16) & 0xFF] ^ tables_[4][low >> 24] ^ tables_[3][p[4]] ^
            tables_[2][p[5]] ^ tables_[1][p[6]] ^ tables_[0][p[7]];
    }
    for (; len > 0; ++p, --len) crc = (crc >> 8) ^ tables_[0][(crc ^ *p) & 0xFF];
    return ~crc;
  }

 private:
  std::array<std::array<std::uint32_t, 256>, 8> tables_{};
};

template <typename Crc>
double megabytes_per_second(std::vector<std::uint8_t>& buffer, const Crc& crc32) {
  const auto rounds = static_cast<long>(kPassBytes / static_cast<double>(buffer.size()));
  std::array<double, kPasses> speeds{};
  std::uint32_t sink = 0;
  for (double& speed : speeds) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < rounds; ++i) {
      buffer[0] = static_cast<std::uint8_t>(i);  // each round a different buffer
      sink += crc32(buffer);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    speed = static_cast<double>(rounds) * static_cast<double>(buffer.size()) / 1e6 / took.count();
  }
  if (sink == 1) std::puts("");  // keeps the CRCs from being left out
  std::sort(speeds.begin(), speeds.end());
  return speeds[kPasses / 2];
}

}  // namespace

int main() {
  const SliceBy8 slice_by_8;
  const auto tool = [](const std::vector<std::uint8_t>& buffer) {
    return tunerip::crc32_of(buffer);
  };
  for (const std::size_t size : {std::size_t{64}, std::size_t{65'535}, std::size_t{69'632}}) {
    std::vector<std::uint8_t> buffer(size);
    for (std::size_t i = 0; i < size; ++i) buffer[i] = static_cast<std::uint8_t>(i * 131 + 7);
    if (slice_by_8(buffer) != tool(buffer)) {
      std::puts("slice-by-8 gives another CRC");
      return 1;
    }
    std::printf("crc32 over %6zu-byte buffers: %6.0f MB/s, slice-by-8 %6.0f MB/s\n", size,
                megabytes_per_second(buffer, tool), megabytes_per_second(buffer, slice_by_8));
  }
}
