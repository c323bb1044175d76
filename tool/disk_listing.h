// The sector headers of a disk as its JSON line lists them.
#pragma once

#include <vector>

#include "d88_image.h"
#include "json_line.h"

namespace tunerip {

// Adds to `line` an array of every sector header of the selected disk,
// tracks in order and each track's headers in stored order, each
// {"track","c","h","r","n","status","length"} with the length as stored.
// `scratch` holds one track's listing; it grows to the longest track seen
// and is kept for the next disk.
void add_sector_list(JsonLine& line, D88Image& image, std::vector<ListedSector>& scratch);

}  // namespace tunerip
