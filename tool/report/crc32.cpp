// Table-driven, sixteen bytes a step in each of three lanes. Table k gives
// what a byte does to the CRC when k more bytes follow it, so the sixteen
// lookups of a step do not wait for one another; and a long piece is taken
// as three parts at once, each with a CRC of its own, joined at the end:
// the three lanes' steps do not wait for one another either. The tables
// (16 KiB) are built at compile time. Against eight bytes a step in three
// lanes, and sixteen in one or two (2026-12-25, 64 KiB buffers): 6.5 GB/s
// against 6.1, 3.6 and 6.5 with more spread.
#include "report/crc32.h"

#include <array>

namespace tunerip {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB8'8320;
constexpr int kSlices = 16;
constexpr int kByteValues = 256;
constexpr int kBitsPerByte = 8;

using Tables = std::array<std::array<std::uint32_t, kByteValues>, kSlices>;

constexpr Tables make_tables() {
  Tables t{};
  for (std::uint32_t b = 0; b < kByteValues; ++b) {
    std::uint32_t crc = b;
    for (int bit = 0; bit < kBitsPerByte; ++bit) {
      crc = (crc >> 1) ^ ((crc & 1) != 0 ? kPolynomial : 0);
    }
    t[0][b] = crc;
  }
  for (int k = 1; k < kSlices; ++k) {
    for (int b = 0; b < kByteValues; ++b) {
      const std::uint32_t prev = t[k - 1][b];
      t[k][b] = (prev >> 8) ^ t[0][prev & 0xFF];
    }
  }
  return t;
}

constexpr Tables kTables = make_tables();

// The check value of the standard: the CRC of the nine digits "123456789".
constexpr std::uint32_t crc_of_digits() {
  std::uint32_t crc = 0xFFFF'FFFF;
  for (char c = '1'; c <= '9'; ++c) {
    crc = (crc >> 8) ^ kTables[0][(crc ^ static_cast<std::uint8_t>(c)) & 0xFF];
  }
  return ~crc;
}
static_assert(crc_of_digits() == 0xCBF4'3926);

// --- Joining CRCs -----------------------------------------------------------
// The CRC register is a polynomial over GF(2), bit 31 the coefficient of
// x^0. Going on over n more bytes from a register r is r * x^(8n) plus what
// those bytes give from a register of 0, so a piece's CRC is its parts'
// CRCs joined by one multiplication.

constexpr std::uint32_t kOne = 0x8000'0000;  // the polynomial 1

// a * b modulo the CRC's polynomial.
constexpr std::uint32_t multiply(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t bit = kOne; bit != 0; bit >>= 1) {
    if ((a & bit) != 0) product ^= b;
    b = (b & 1) != 0 ? (b >> 1) ^ kPolynomial : b >> 1;
  }
  return product;
}

// x^(2^k) for k = 0..31: x^(2^(k+1)) is the square of x^(2^k).
constexpr int kPowers = 32;
constexpr std::array<std::uint32_t, kPowers> make_powers() {
  std::array<std::uint32_t, kPowers> p{};
  p[0] = kOne >> 1;  // x
  for (int k = 1; k < kPowers; ++k) p[k] = multiply(p[k - 1], p[k - 1]);
  return p;
}
constexpr std::array<std::uint32_t, kPowers> kPowersOfX = make_powers();

// x^(8 * len): a register carried over `len` bytes. The exponent's bits,
// 3 and up, pick the powers.
constexpr std::uint32_t shift_by_bytes(std::size_t len) {
  std::uint32_t p = kOne;
  for (int k = 3; len != 0; len >>= 1, k = (k + 1) % kPowers) {
    if ((len & 1) != 0) p = multiply(kPowersOfX[k], p);
  }
  return p;
}

// --- Steps ------------------------------------------------------------------

// Four bytes as one little-endian word, whatever the machine's order.
inline std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The register after sixteen more bytes at `p`.
inline std::uint32_t step16(std::uint32_t crc, const std::uint8_t* p) {
  const auto& t = kTables;
  const std::uint32_t a = le32(p) ^ crc;
  const std::uint32_t b = le32(p + 4);
  const std::uint32_t c = le32(p + 8);
  const std::uint32_t d = le32(p + 12);
  return t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
         t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
         t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
         t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
}

inline std::uint32_t step1(std::uint32_t crc, std::uint8_t byte) {
  return (crc >> 8) ^ kTables[0][(crc ^ byte) & 0xFF];
}

constexpr int kLanes = 3;
// Below this a piece goes through one lane: the join would cost more than
// the lanes save.
constexpr std::size_t kLanesFrom = 1'024;

}  // namespace

void Crc32::update(const std::uint8_t* data, std::size_t len) {
  std::uint32_t crc = state_;
  if (len >= kLanesFrom) {
    const std::size_t part = len / (kLanes * kSlices) * kSlices;
    const std::uint8_t* second = data + part;
    const std::uint8_t* third = second + part;
    std::uint32_t crc2 = 0;
    std::uint32_t crc3 = 0;
    for (std::size_t i = 0; i < part; i += kSlices) {
      crc = step16(crc, data + i);
      crc2 = step16(crc2, second + i);
      crc3 = step16(crc3, third + i);
    }
    const std::uint32_t shift = shift_by_bytes(part);
    crc = multiply(multiply(crc, shift) ^ crc2, shift) ^ crc3;
    data += kLanes * part;
    len -= kLanes * part;
  }
  for (; len >= kSlices; len -= kSlices, data += kSlices) crc = step16(crc, data);
  for (; len > 0; --len, ++data) crc = step1(crc, *data);
  state_ = crc;
}

void Crc32::append(std::uint32_t crc, std::size_t len) {
  // The piece's register from 0 is its CRC undone: its final XOR, and what
  // the initial value became over `len` bytes. Both are carried the same
  // way, so the two join into one multiplication.
  // The pieces of a file are mostly of one length (its clusters): the
  // power of x of the last length is kept.
  if (len != shift_len_) {
    shift_len_ = len;
    shift_ = shift_by_bytes(len);
  }
  state_ = multiply(state_ ^ kInitial, shift_) ^ ~crc;
}

}  // namespace tunerip
