#include "disk_listing.h"

#include <algorithm>

namespace tunerip {
namespace {

// Where a listing starts: more than any real track holds.
constexpr std::size_t kFirstListing = 64;

}  // namespace

void add_sector_list(JsonLine& line, D88Image& image, std::vector<ListedSector>& scratch) {
  scratch.resize(std::max(scratch.size(), kFirstListing));
  line.begin_array();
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
    for (int i = 0; i < count; ++i) {
      const ListedSector& s = scratch[static_cast<std::size_t>(i)];
      line.begin_object()
          .key("track")
          .number(track)
          .key("c")
          .number(s.id.c)
          .key("h")
          .number(s.id.h)
          .key("r")
          .number(s.id.r)
          .key("n")
          .number(s.id.n)
          .key("status")
          .number(s.status)
          .key("length")
          .number(s.data_size)
          .end_object();
    }
  }
  line.end_array();
}

}  // namespace tunerip
