// The sector headers of a disk as its JSON line lists them.
//
// Included by the --json reporter alone (and its test).
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "d88_image.h"
#include "report/json_line.h"

namespace tunerip {

// The most sector headers a disk's line lists: nearly four times the 4,264
// of a disk of 164 tracks of 26 sectors. A damaged track can hold 65,535 headers
// and an image many such tracks; past this the line would grow without
// bound, so the listing ends there.
inline constexpr int kMaxListedSectors = 16'384;

// The fields of a sector's object, in the order they are written: a
// reader may rely on it (the page's worker reads a disk's line with no
// JSON parser, web/worker.js, kSectorFields). tests/json_line_test.cpp
// holds the writer to it, web/tests/disk_line_test.js the worker's reader
// to the tool's lines.
inline constexpr std::array<std::string_view, 7> kSectorFields = {"track", "c",      "h",     "r",
                                                                  "n",     "status", "length"};

// Adds to `line` an array of every sector header of the selected disk,
// tracks in order and each track's headers in stored order, each an object
// of kSectorFields, in that order, with the length as stored.
// `scratch` holds one track's listing; it grows to the longest track seen
// and is kept for the next disk. At most kMaxListedSectors are listed:
// false when the disk holds more.
bool add_sector_list(JsonLine& line, D88Image& image, std::vector<ListedSector>& scratch);

}  // namespace tunerip
