#include "report/disk_listing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tunerip {
namespace {

// Where a listing starts: more than any real track holds.
constexpr std::size_t kFirstListing = 64;

// The longest object: a track of 3 digits, five bytes and a length of 5.
constexpr std::size_t kObjectRoom = 96;
// Objects are put together this many at a time, commas between them, and
// added to the line in one piece: a disk lists thousands of them.
constexpr std::size_t kObjectsPerPiece = 64;
using PieceText = std::array<char, kObjectsPerPiece * kObjectRoom>;

// The decimal digits of 0 to 999, three bytes each with no leading zeros
// (the rest of the four bytes unused), and how many of them there are.
struct SmallNumbers {
  std::array<std::array<char, 4>, 1'000> digits{};
  std::array<std::uint8_t, 1'000> length{};
};
constexpr SmallNumbers make_small_numbers() {
  SmallNumbers table;
  for (unsigned v = 0; v < 1'000; ++v) {
    std::array<char, 4>& d = table.digits[v];
    const unsigned hundreds = v / 100;
    const unsigned tens = v / 10 % 10;
    const unsigned ones = v % 10;
    std::uint8_t n = 0;
    if (hundreds != 0) d[n++] = static_cast<char>('0' + hundreds);
    if (hundreds != 0 || tens != 0) d[n++] = static_cast<char>('0' + tens);
    d[n++] = static_cast<char>('0' + ones);
    table.length[v] = n;
  }
  return table;
}
constexpr SmallNumbers kSmallNumbers = make_small_numbers();
static_assert(D88Image::kTrackCount <= 1'000, "a track number is a small number");

// `piece`, a literal, at `out`.
char* put(char* out, std::string_view piece) {
  std::memcpy(out, piece.data(), piece.size());
  return out + piece.size();
}

// `value`, 0 to 999, in decimal at `out`, which has room for 4 bytes.
char* put_small(char* out, unsigned value) {
  std::memcpy(out, kSmallNumbers.digits[value].data(), 4);
  return out + kSmallNumbers.length[value];
}

// `value`, 0 to 65,535, in decimal at `out`, which has room for 6 bytes.
char* put_number(char* out, unsigned value) {
  if (value < 1'000) return put_small(out, value);
  out = put_small(out, value / 1'000);
  const unsigned rest = value % 1'000;
  *out++ = static_cast<char>('0' + rest / 100);
  *out++ = static_cast<char>('0' + rest / 10 % 10);
  *out++ = static_cast<char>('0' + rest % 10);
  return out;
}

// The object of one sector header of `track` at `out`, which has room for
// kObjectRoom bytes.
char* put_sector_object(char* out, unsigned track, const ListedSector& s) {
  out = put_small(put(out, "{\"track\":"), track);
  out = put_small(put(out, ",\"c\":"), s.id.c);
  out = put_small(put(out, ",\"h\":"), s.id.h);
  out = put_small(put(out, ",\"r\":"), s.id.r);
  out = put_small(put(out, ",\"n\":"), s.id.n);
  out = put_small(put(out, ",\"status\":"), s.status);
  out = put_number(put(out, ",\"length\":"), static_cast<unsigned>(s.data_size));
  *out++ = '}';
  return out;
}

}  // namespace

bool add_sector_list(JsonLine& line, D88Image& image, std::vector<ListedSector>& scratch) {
  scratch.resize(std::max(scratch.size(), kFirstListing));
  line.begin_array();
  PieceText text;
  int listed = 0;
  bool whole = true;
  for (int track = 0; track < D88Image::kTrackCount; ++track) {
    if (!image.has_track(track)) continue;
    int count = 0;
    // A listing that fills the buffer may have been cut: again with twice
    // the room. A scan ends after 65,535 headers at the most.
    while ((count = image.list_sector_headers(track, scratch.data(),
                                              static_cast<int>(scratch.size()))) ==
           static_cast<int>(scratch.size())) {
      scratch.resize(scratch.size() * 2);
    }
    if (count > kMaxListedSectors - listed) {
      count = kMaxListedSectors - listed;
      whole = false;
    }
    listed += count;
    for (int i = 0; i < count;) {
      const int end = std::min(count, i + static_cast<int>(kObjectsPerPiece));
      char* out = text.data();
      for (; i < end; ++i) {
        if (out != text.data()) *out++ = ',';
        out = put_sector_object(out, static_cast<unsigned>(track),
                                scratch[static_cast<std::size_t>(i)]);
      }
      line.raw_value({text.data(), static_cast<std::size_t>(out - text.data())});
    }
    if (!whole) break;
  }
  line.end_array();
  return whole;
}

}  // namespace tunerip
