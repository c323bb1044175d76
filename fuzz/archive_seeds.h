// Seeds of an image inside the archives the tool opens, for a build that
// reads archives (archive_seeds.cpp); a build without them has none
// (archive_seeds_none.cpp).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "d88_writer.h"

namespace tunerip::fuzz {

// `image` inside each kind of archive, each with its seed's name.
std::vector<std::pair<std::string, writer::Bytes>> archive_seeds(const writer::Bytes& image);

}  // namespace tunerip::fuzz
