#include "disk_listing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace tunerip {
namespace {

// Where a listing starts: more than any real track holds.
constexpr std::size_t kFirstListing = 64;

// The longest object: a track of 3 digits, five bytes and a length of 5.
constexpr std::size_t kObjectRoom = 96;
using ObjectText = std::array<char, kObjectRoom>;

// `piece`, a literal, at `out`.
char* put(char* out, std::string_view piece) {
  std::memcpy(out, piece.data(), piece.size());
  return out + piece.size();
}

// `value`, 0 to 65,535, in decimal at `out`.
char* put_number(char* out, unsigned value) {
  char digits[5];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

// The object of one sector header of `track`, in `text`: a disk lists
// thousands of them, so each is put together at once.
std::string_view sector_object(ObjectText& text, int track, const ListedSector& s) {
  char* out = text.data();
  out = put_number(put(out, "{\"track\":"), static_cast<unsigned>(track));
  out = put_number(put(out, ",\"c\":"), s.id.c);
  out = put_number(put(out, ",\"h\":"), s.id.h);
  out = put_number(put(out, ",\"r\":"), s.id.r);
  out = put_number(put(out, ",\"n\":"), s.id.n);
  out = put_number(put(out, ",\"status\":"), s.status);
  out = put_number(put(out, ",\"length\":"), static_cast<unsigned>(s.data_size));
  *out++ = '}';
  return {text.data(), static_cast<std::size_t>(out - text.data())};
}

}  // namespace

bool add_sector_list(JsonLine& line, D88Image& image, std::vector<ListedSector>& scratch) {
  scratch.resize(std::max(scratch.size(), kFirstListing));
  line.begin_array();
  ObjectText text;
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
    for (int i = 0; i < count; ++i) {
      const ListedSector& s = scratch[static_cast<std::size_t>(i)];
      line.raw_value(sector_object(text, track, s));
    }
    if (!whole) break;
  }
  line.end_array();
  return whole;
}

}  // namespace tunerip
