// The sector headers of a disk as its JSON line lists them.
//
// Included by the --json reporter alone (and its test).
#pragma once

#include <vector>

#include "d88_image.h"
#include "report/json_line.h"

namespace tunerip {

// The most sector headers a disk's line lists: nearly four times the 4,264
// of a disk of 164 tracks of 26 sectors. A damaged track can hold 65,535 headers
// and an image many such tracks; past this the line would grow without
// bound, so the listing ends there.
inline constexpr int kMaxListedSectors = 16'384;

// Adds to `line` an array of every sector header of the selected disk,
// tracks in order and each track's headers in stored order, each
// {"track","c","h","r","n","status","length"} with the length as stored.
// `scratch` holds one track's listing; it grows to the longest track seen
// and is kept for the next disk. At most kMaxListedSectors are listed:
// false when the disk holds more.
bool add_sector_list(JsonLine& line, D88Image& image, std::vector<ListedSector>& scratch);

}  // namespace tunerip
