// The speed of the CRC-32 the JSON output gives each file: MB/s over
// buffers of the sizes the workloads write (65,535 bytes, wide; 64, deep;
// 69,632, the largest fixed file), the median of 7 passes of about 256 MB.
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

double megabytes_per_second(std::vector<std::uint8_t>& buffer) {
  const auto rounds = static_cast<long>(kPassBytes / static_cast<double>(buffer.size()));
  std::array<double, kPasses> speeds{};
  std::uint32_t sink = 0;
  for (double& speed : speeds) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < rounds; ++i) {
      buffer[0] = static_cast<std::uint8_t>(i);  // each round a different buffer
      sink += tunerip::crc32_of(buffer);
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
  for (const std::size_t size : {std::size_t{64}, std::size_t{65'535}, std::size_t{69'632}}) {
    std::vector<std::uint8_t> buffer(size);
    for (std::size_t i = 0; i < size; ++i) buffer[i] = static_cast<std::uint8_t>(i * 131 + 7);
    std::printf("crc32 over %6zu-byte buffers: %6.0f MB/s\n", size, megabytes_per_second(buffer));
  }
}
